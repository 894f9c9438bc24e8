# Sourced by the real-window scripts after they set `out` (and `helper`, the screenshot tool): empties
# OUT, opens its steps.log, gives them fail/step, kills the application (`pid`) on exit, and points the
# application's home, data and cache into OUT. Reports go to this machine only (a port where nobody
# listens), never to the real service.
rm -rf "$out" && mkdir -p "$out" || exit 1
exec 3>"$out/steps.log"
# A failed check keeps a screen of the window beside the log.
fail() {
  echo "FAIL: $*" >&3; echo "FAIL: $*" >&2
  [ -n "${helper:-}" ] && "$helper" screenshot "$out/failed.png" 2>/dev/null
  exit 1
}
step() { echo "$*" >&3; }
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
export HOME="$out" XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_RUNTIME_DIR= NO_AT_BRIDGE=1
export QUORL_PAY_URL=http://127.0.0.1:9

. "$(dirname "${BASH_SOURCE[0]}")/page.sh"

# Saves through the open save dialog DIALOG (the proposed name is filled in; Return saves it, and keys
# go to the window under the pointer) and waits for FILE to appear, with screens of the dialog
# (dialog.png) and of the window after saving (exported.png). WHAT names the copy in the failure.
# Return is pressed again while the dialog stays open: a dialog that is not ready for keys yet (a
# loaded machine) lets the first one pass.
save_through_dialog() {
  local dialog=$1 file=$2 what=$3
  "$helper" screenshot "$out/dialog.png" 2>&3
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 20))
  local end=$((SECONDS + DEADLINE)) pressed=0
  until [ -s "$file" ]; do
    [ "$SECONDS" -ge "$end" ] && fail "no $what beside the source"
    if [ $((SECONDS - pressed)) -ge 10 ] && xdotool getwindowname "$dialog" >/dev/null 2>&1; then
      xdotool key Return
      pressed=$SECONDS
    fi
    sleep 0.1
  done
}
