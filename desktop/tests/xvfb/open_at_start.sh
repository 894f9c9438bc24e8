#!/usr/bin/env bash
# A Word file named on the command line, in the real application under a virtual X server: the
# window opens it at start, detects its hits, and 导出脱敏文件 writes a masked Word file beside it
# through the save dialog. Run inside a virtual X server (xvfb-run -a this script):
#
#   open_at_start.sh APP HELPER PROBE FIXTURE OUT
#
# OUT (emptied first) receives the copy of FIXTURE that is opened, the masked copy, the screens
# opened.png, dialog.png and exported.png, app.log and steps.log. Exits non-zero on the first
# failed check.
set -u
app=$1 helper=$2 probe=$3 fixture=$4 out=$5
. "$(dirname "$0")/session.sh"

source="$out/租房合同.docx"
masked="$out/租房合同（脱敏）.docx"
cp "$fixture" "$source" || fail "no fixture"
"$app" "$source" >"$out/app.log" 2>&1 &
pid=$!
window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"
# The page takes the start-up file, opens it and detects its text.
wait_page '.el.fileBar.shown and .el.exportBtn.shown and .hits > 0' "the opened file's hits"
"$helper" screenshot "$out/opened.png" 2>&3

click_el exportBtn
dialog=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^保存脱敏后的文件$' | head -n1)
[ -n "$dialog" ] || fail "no save dialog"
save_through_dialog "$dialog" "$masked" "masked copy"
wait_page '.toast.text | startswith("已导出脱敏文件")' "the export notice"
"$helper" screenshot "$out/exported.png" 2>&3

cmp -s "$fixture" "$source" || fail "the source changed"
text=$("$probe" open "$masked") || fail "the masked copy does not open"
for value in 13912345678 110101198507166514 xiaomei.li@example.cn "6222 0202 0001 2345 678" 320106199203041234; do
  case "$text" in *"$value"*) fail "the masked copy still holds $value" ;; esac
done
case "$text" in *"[手机号1]"*) ;; *) fail "the masked copy has no placeholder" ;; esac
step "done"
