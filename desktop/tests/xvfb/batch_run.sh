#!/usr/bin/env bash
# A batch run in the real application under a virtual X server: a folder of mixed Office files (one
# of them damaged) is dragged onto the 批量 tab, 开始脱敏 masks them beside their sources, and the
# window shows every row's outcome. Run inside a virtual X server (xvfb-run -a this script):
#
#   batch_run.sh APP HELPER DRAG_SOURCE PROBE FIXTURES OUT
#
# FIXTURES is the folder of the Office fixtures (contract.docx, roster.xlsx, briefing.pptx). OUT
# (emptied first) receives the folder that is dragged with the masked copies beside the sources, the
# screens listed.png and done.png, app.log and steps.log. Exits non-zero on the first failed check.
set -u
app=$1 helper=$2 drag=$3 probe=$4 fixtures=$5 out=$6
. "$(dirname "$0")/session.sh"

src="$out/案卷"
mkdir -p "$src/附件" || fail "no folder"
cp "$fixtures/contract.docx" "$src/合同.docx" && cp "$fixtures/roster.xlsx" "$src/名册.xlsx" &&
  cp "$fixtures/briefing.pptx" "$src/简报.pptx" || fail "no fixtures"
printf 'PK\003\004 not a package' >"$src/坏的.docx"
printf '联系人张三，手机 13812345678。\n' >"$src/附件/联系人.txt"

"$app" >"$out/app.log" 2>&1 &
pid=$!
window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"
eval "$(xdotool getwindowgeometry --shell "$window")"
click_el tab:batch
wait_page '.view == "batch" and .el.batchEmpty.shown' "the batch view"
"$drag" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$src" 2>&3 || fail "the drag did not finish"
wait_page '.rows == 5 and .el.batchStart.text == "开始脱敏（5 个文件）"' "the five files listed"
"$helper" screenshot "$out/listed.png" 2>&3

click_el batchStart
wait_page '.el.batchInfo.text | startswith("完成")' "the end of the run"
"$helper" screenshot "$out/done.png" 2>&3
[ -s "$src/附件/联系人（脱敏）.txt" ] || fail "no masked copy of the last file"

for name in 合同（脱敏）.docx 名册（脱敏）.xlsx 简报（脱敏）.pptx; do
  [ -s "$src/$name" ] || fail "no $name"
  text=$("$probe" open "$src/$name") || fail "$name does not open"
  case "$text" in *13912345678*|*13812345678*) fail "$name still holds a mobile number" ;; esac
done
[ -e "$src/坏的（脱敏）.docx" ] && fail "a copy of the damaged file"
cmp -s "$fixtures/contract.docx" "$src/合同.docx" || fail "a source changed"
case "$(cat "$src/附件/联系人（脱敏）.txt")" in *张三*) fail "the text copy holds the name" ;; esac
step "done"
