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
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"
eval "$(xdotool getwindowgeometry --shell "$window")"

# OCR takes a while on a busy machine: 导出涂黑版 (at a fixed place from the bottom right of the
# window's fixed layout) opens the save dialog once the page is read; until then it is not there.
dialog=
for _ in $(seq 36); do
  sleep 5
  xdotool mousemove $((X + WIDTH - 283)) $((Y + HEIGHT - 44)) click 1
  # The copy is made and read back by recognition before the dialog opens: no click while it works.
  dialog=$(timeout 40 xdotool search --sync --onlyvisible --name '^保存涂黑版$' 2>/dev/null | head -n1)
  [ -n "$dialog" ] && break
  # While the page is still being read the bar below it is laid out differently, and the click can
  # land on another button; a save dialog it opened is closed again so that the window takes the
  # next click.
  for other in $(xdotool search --onlyvisible --name '^保存' 2>/dev/null); do
    step "closing $(xdotool getwindowname "$other")"
    xdotool windowactivate --sync "$other" key Escape 2>/dev/null || xdotool key Escape
  done
  eval "$(xdotool getwindowgeometry --shell "$window")"
done
[ -n "$dialog" ] || fail "no save dialog: the scan was not read, or the export button is elsewhere"
save_through_dialog "$dialog" "$redacted" "blacked-out copy"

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
