#!/usr/bin/env bash
# A second start of the real application while its window is open, as a file manager's "open with"
# does it: the second start hands its file to the open window and ends, no second window appears, and
# the open window shows the file (导出脱敏文件 writes its masked copy). Then, over text typed in the
# window, a second start asks before its file replaces the text: 取消 keeps the text, 打开文件 opens
# the file. Runs inside a virtual X server
# and a private session bus (xvfb-run -a dbus-run-session -- this script):
#
#   second_start.sh APP HELPER OUT
#
# OUT (emptied first) receives the text file that is opened, its masked copy, the screens
# before.png (the window alone), handed.png (after the second start), dialog.png and exported.png,
# asked.png (the question over typed text) and handed-over-work.png, first.log, second.log and
# over-work.log (the starts' output) and steps.log. Exits non-zero on the first failed
# check.
set -u
app=$1 helper=$2 out=$3
. "$(dirname "$0")/session.sh"

source="$out/联系人.txt"
masked="$out/联系人（脱敏）.txt"
printf '联系人张三，手机 13812345678，邮箱 zhangsan@example.com。\n' >"$source"

"$app" >"$out/first.log" 2>&1 &
pid=$!
window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"
wait_page '.ready' "the page"
"$helper" screenshot "$out/before.png" 2>&3

# The second start, from the file's folder with a relative name, as a file manager runs it.
(cd "$out" && timeout "$DEADLINE" "$app" "联系人.txt" >"$out/second.log" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status"
grep -q "交给已打开的窗口" "$out/second.log" || fail "the second start did not hand over: $(cat "$out/second.log")"
step "second start ended"
wait_for "the open window to hear the second start" grep -q "再次启动：交给已打开的窗口，打开命令行里的文件" "$out/first.log"
windows=$(xdotool search --onlyvisible --name '^岚雀书卫$' | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows"
kill -0 "$pid" 2>/dev/null || fail "the first start ended"
wait_page '(.el.fileBar.text | contains("联系人.txt")) and .el.exportBtn.shown and .hits > 0' "the handed file's hits"
"$helper" screenshot "$out/handed.png" 2>&3

# The open window shows the file: 导出脱敏文件 writes its masked copy.
click_el exportBtn
dialog=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^保存脱敏后的文件$' | head -n1)
[ -n "$dialog" ] || fail "no save dialog: the handed file is not open"
save_through_dialog "$dialog" "$masked" "masked copy"
wait_page '.toast.text | startswith("已导出脱敏文件")' "the export notice"
"$helper" screenshot "$out/exported.png" 2>&3
grep -q 13812345678 "$masked" && fail "the masked copy still holds the phone number"
grep -q '\[手机号1\]' "$masked" || fail "the masked copy has no placeholder"

# Work in the window: the file closed and text typed in its place. A second start asks before its
# file replaces that text.
click_el closeFileBtn
wait_page '(.el.fileBar.shown | not) and (.el.src.disabled | not)' "the file closed"
click_el src
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "Li Si 13900001111"
wait_page '.el.src.text == "Li Si 13900001111"' "the typed text"
printf '名单：王五，手机 13700002222。\n' >"$out/名单.txt"
hand_over() {
  (cd "$out" && timeout "$DEADLINE" "$app" "名单.txt" >>"$out/over-work.log" 2>&1) || fail "a second start over work failed"
  wait_page '.el.askModal.shown and .el.askTitle.text == "打开文件会替换现在的内容"' "the question before replacing the text"
}
hand_over
"$helper" screenshot "$out/asked.png" 2>&3
click_el askCancel
wait_page '(.el.askModal.shown | not) and .el.src.text == "Li Si 13900001111" and (.el.fileBar.shown | not)' \
  "the typed text kept after 取消"
hand_over
click_el askSave
wait_page '(.el.fileBar.text | contains("名单.txt")) and (.el.src.text | contains("13700002222"))' "the handed file open"
wait_page '(.el.out.text | contains("13700002222")) and (.el.out.text | contains("13900001111") | not)' \
  "the result pane following the handed file"
"$helper" screenshot "$out/handed-over-work.png" 2>&3
step "done"
