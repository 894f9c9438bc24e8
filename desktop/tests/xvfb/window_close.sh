#!/usr/bin/env bash
# Closing the real window (the close button or Alt+F4: a WM_DELETE_WINDOW message): with nothing to
# lose it closes at once; with mapping entries that no file holds (masked by Ctrl+Alt+M here) the page
# asks first, Escape keeps the window, and 不保存，直接关闭 closes it. Run inside a virtual X server
# (xvfb-run -a this script):
#
#   window_close.sh APP HELPER OUT
#
# OUT (emptied first) receives asked.png (the question over the window), app.log, app2.log and
# steps.log. Exits non-zero on the first failed check.
set -u
app=$1 helper=$2 out=$3
. "$(dirname "$0")/session.sh"

ended() { ! kill -0 "$pid" 2>/dev/null; }
start() {
  rm -f "$QUORL_PAGE_WATCH"
  "$app" >"$out/$1" 2>&1 &
  pid=$!
  window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
  [ -n "$window" ] || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Keys go to the window under the pointer (there is no window manager to give it the focus).
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  # The page answers a close request once its listeners are there.
  wait_page '.ready' "the page"
}

# 1. Nothing masked: the window closes at once.
start app.log
"$helper" close "$window" || fail "no close message sent"
wait_for "the window with nothing to lose to close" ended
wait "$pid"
step "closed at once"

# 2. Masked by the shortcut and not saved: the page asks.
start app2.log
printf '张三的手机号是13812345678。' | xclip -selection clipboard -i
wait_for "the clipboard to hold the text" sh -c "xclip -selection clipboard -o >/dev/null 2>&1"
xdotool key ctrl+alt+m
wait_for "the shortcut to mask" sh -c "xclip -selection clipboard -o 2>/dev/null | grep -q '手机号1'"
step "masked"
"$helper" close "$window"
wait_page '.el.askModal.shown and .el.askSave.shown' "the question before closing"
ended && fail "the window closed without asking"
"$helper" screenshot "$out/asked.png" 2>&3
xdotool key Escape
wait_page '.el.askModal.shown | not' "the question to go"
ended && fail "Escape closed the window"
step "kept"
# Asked again; from 保存… (which has the focus) back past 取消 to 不保存，直接关闭.
"$helper" close "$window"
wait_page '.el.askModal.shown' "the question again"
xdotool key shift+Tab shift+Tab Return
wait_for "不保存，直接关闭 to close the window" ended
step "closed after the question"
