#!/usr/bin/env bash
# The global shortcuts in the real application, as a user on another program would use them. Runs
# inside a virtual X server and a private session bus (xvfb-run … dbus-run-session -- this script):
#
#   shortcuts.sh APP HELPER OUT
#
# OUT holds copied.txt (what the "other program" copies) and receives:
#   notifications.jsonl  every desktop notification, one JSON line each
#   empty.notice         the notifications seen after Ctrl+Alt+M on an empty clipboard
#   masked.txt           the clipboard after copying copied.txt and pressing Ctrl+Alt+M
#   restored.txt         the clipboard after pressing Ctrl+Alt+R on that
#   screen.png           the screen after the two shortcuts
#   restore.png          the restore tab after pasting masked.txt into the reply area
#   mapping.png          the mapping tab
#   app.log, steps.log   the application's output and this script's
set -u
app=$1 helper=$2 out=$3
exec 3>"$out/steps.log"
step() { echo "$*" >&3; }
fail() { step "FAIL: $*"; "$helper" screenshot "$out/failed.png" 2>/dev/null; exit 1; }
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/page.sh"

notices() { [ -e "$out/notifications.jsonl" ] && wc -l <"$out/notifications.jsonl" || echo 0; }
notices_at_least() { [ "$(notices)" -ge "$1" ]; }

"$helper" notifications "$out/notifications.jsonl" 2>>"$out/steps.log" &
pids+=($!)
wait_for "the notification service" test -e "$out/notifications.jsonl.ready"

# Reports go to this machine only (a port where nobody listens), never to the real service.
QUORL_PAY_URL=http://127.0.0.1:9 "$app" >"$out/app.log" 2>&1 &
pids+=($!)
window=$(timeout "$DEADLINE" xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || fail "no window"
step "window $window"
# The shortcuts are bound by the set-up hook, which runs as the loop starts, before the page is ready.
wait_page '.ready' "the page"

# 1. Nothing on the clipboard.
xdotool key ctrl+alt+m
wait_for "the notice for the empty clipboard" notices_at_least 1
cp "$out/notifications.jsonl" "$out/empty.notice" 2>/dev/null
step "empty: $(notices) notices"

# 2. Copy in another program, mask.
xclip -selection clipboard -i <"$out/copied.txt"
wait_for "the clipboard to hold the text" sh -c "xclip -selection clipboard -o >/dev/null 2>&1"
xdotool key ctrl+alt+m
wait_for "the notice for masking" notices_at_least 2
xclip -selection clipboard -o >"$out/masked.txt" 2>>"$out/steps.log"
step "masked"

# 3. Restore what is now on the clipboard.
xdotool key ctrl+alt+r
wait_for "the notice for restoring" notices_at_least 3
xclip -selection clipboard -o >"$out/restored.txt" 2>>"$out/steps.log"
step "restored"
wait_page '.toast.text == "已还原，直接粘贴即可"' "the restore notice in the window"
"$helper" screenshot "$out/screen.png" 2>>"$out/steps.log"

# 4. The window's own views: paste the masked text as a reply into the restore tab, then the mapping
#    tab.
xclip -selection clipboard -i <"$out/masked.txt"
click_el tab:restore
wait_page '.view == "restore"' "the restore view"
click_el reply
xdotool key ctrl+v
wait_page '.el.restoreInfo.text | startswith("已还原")' "the reply restored"
"$helper" screenshot "$out/restore.png" 2>>"$out/steps.log"
click_el tab:mapping
wait_page '.view == "mapping" and (.el.mapTable.text | contains("[手机号1]"))' "the mapping table"
"$helper" screenshot "$out/mapping.png" 2>>"$out/steps.log"
step "done"
