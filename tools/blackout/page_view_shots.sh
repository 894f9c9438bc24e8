#!/usr/bin/env bash
# Opens a document in the real window and saves screens of its page view as the pages and their boxes
# come in: what recognition read (outlined, labelled 文字识别) and what the blacked-out copy paints.
# Run inside a virtual X server:
#
#   xvfb-run -a -s "-screen 0 1600x1200x24" page_view_shots.sh APP HELPER FILE OUT_PREFIX [SECONDS]
#
# writes OUT_PREFIX-1.png, -2.png, -3.png at SECONDS (default 40), twice and three times that after the
# window shows, and OUT_PREFIX.log, the application's log.
set -u
app=$1 helper=$2 file=$3 prefix=$4 wait=${5:-40}
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR= NO_AT_BRIDGE=1
export QUORL_PAY_URL=http://127.0.0.1:9
"$app" "$file" >"$prefix.log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^岚雀书卫$' | head -n1)
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
xdotool windowsize "$window" 1560 1160
for k in 1 2 3; do
  sleep "$wait"
  "$helper" screenshot "$prefix-$k.png"
done
