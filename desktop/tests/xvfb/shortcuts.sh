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
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
notices() { [ -e "$out/notifications.jsonl" ] && wc -l <"$out/notifications.jsonl" || echo 0; }
notices_at_least() { [ "$(notices)" -ge "$1" ]; }

"$helper" notifications "$out/notifications.jsonl" 2>>"$out/steps.log" &
pids+=($!)
wait_until 100 test -e "$out/notifications.jsonl.ready" || { step "no notification service"; exit 1; }

# Reports go to this machine only (a port where nobody listens), never to the real service.
QUORL_PAY_URL=http://127.0.0.1:9 "$app" >"$out/app.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || { step "no window"; exit 1; }
step "window $window"
# The shortcuts are bound by the set-up hook, which runs as the loop starts; give it a moment.
sleep 1

# 1. Nothing on the clipboard.
xdotool key ctrl+alt+m
wait_until 100 notices_at_least 1 || step "no notice for the empty clipboard"
cp "$out/notifications.jsonl" "$out/empty.notice" 2>/dev/null
step "empty: $(notices) notices"

# 2. Copy in another program, mask.
xclip -selection clipboard -i <"$out/copied.txt"
wait_until 50 sh -c "xclip -selection clipboard -o >/dev/null 2>&1"
xdotool key ctrl+alt+m
wait_until 100 notices_at_least 2 || step "no notice for masking"
xclip -selection clipboard -o >"$out/masked.txt" 2>>"$out/steps.log"
step "masked"

# 3. Restore what is now on the clipboard.
xdotool key ctrl+alt+r
wait_until 100 notices_at_least 3 || step "no notice for restoring"
xclip -selection clipboard -o >"$out/restored.txt" 2>>"$out/steps.log"
step "restored"

sleep 0.5
"$helper" screenshot "$out/screen.png" 2>>"$out/steps.log"

# 4. The window's own views: paste the masked text as a reply into the restore tab, then the mapping
#    tab. Positions are those of the window's fixed layout at the top left of the screen.
xclip -selection clipboard -i <"$out/masked.txt"
xdotool mousemove --window "$window" 277 28 click 1
sleep 0.5
xdotool mousemove --window "$window" 300 300 click 1
xdotool key ctrl+v
sleep 1.5
"$helper" screenshot "$out/restore.png" 2>>"$out/steps.log"
xdotool mousemove --window "$window" 428 28 click 1
sleep 1
"$helper" screenshot "$out/mapping.png" 2>>"$out/steps.log"
step "done"
