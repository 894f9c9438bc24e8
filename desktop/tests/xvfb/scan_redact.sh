#!/usr/bin/env bash
# A scanned contract (a JPEG photo of a page with a red seal) named on the command line, in the real
# application under a virtual X server: the window reads it through OCR, shows the page with its hits
# and the seal box, and 导出涂黑版 writes a blacked-out PNG beside it through the save dialog. The copy
# is then read back through OCR: none of the contract's values and no seal may be left in it. Run
# inside a virtual X server (xvfb-run -a this script):
#
#   scan_redact.sh APP HELPER PROBE FIXTURE OUT
#
# OUT (emptied first) receives the copy of FIXTURE that is opened, the blacked-out copy, the screens
# opened.png, dialog.png and exported.png, app.log and steps.log. Exits non-zero on the first
# failed check.
set -u
app=$1 helper=$2 probe=$3 fixture=$4 out=$5
. "$(dirname "$0")/session.sh"

source="$out/租房合同扫描件.jpg"
redacted="$out/租房合同扫描件（涂黑）.png"
cp "$fixture" "$source" || fail "no fixture"
"$app" "$source" >"$out/app.log" 2>&1 &
pid=$!
window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"

# Recognition takes a while on a busy machine: the page shows the blacked-out export once the scan is
# read, and its boxes once they are drawn.
DEADLINE=600 wait_page '.el.exportRedBtn.shown and .hits > 0' "the scan read and its boxes drawn"
"$helper" screenshot "$out/opened.png" 2>&3
click_el exportRedBtn
dialog=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^保存涂黑版$' | head -n1)
[ -n "$dialog" ] || fail "no save dialog"
save_through_dialog "$dialog" "$redacted" "blacked-out copy"
wait_page '.toast.text | startswith("已导出涂黑版")' "the export notice"
"$helper" screenshot "$out/exported.png" 2>&3

cmp -s "$fixture" "$source" || fail "the source changed"
[ "$(head -c 8 "$redacted" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the copy is not a PNG"
text=$("$probe" ocr "$redacted" 2>&3) || fail "the copy cannot be read back"
printf '%s\n' "$text" >"$out/read-back.txt"
case "$text" in *房屋租赁合同*) ;; *) fail "the copy lost the text around the hits" ;; esac
for value in 13912345678 13800138000 110101198507166514 320106199203041234 jianguo 王建国 李晓梅 "2345 678" 2345678; do
  case "$text" in *"$value"*) fail "the copy still shows $value" ;; esac
done
marks=$("$probe" marks "$redacted" 2>&3) || fail "no marks answer"
[ -z "$marks" ] || fail "a seal is left in the copy: $marks"
step "done"
