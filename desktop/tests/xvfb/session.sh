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
