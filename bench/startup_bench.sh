#!/usr/bin/env bash
# Start-up of the real window under a virtual X server, on a warm disk: when the page first painted
# its content, when it was ready for the user (listeners, views and the first status), when a
# detection first answered, and when the recogniser was loaded; plus the core's own steps (the set-up
# hook, the built-in patterns, the saved scanner, the model). Each figure is milliseconds from the
# moment this script started the program (the program's own trace, QUORL_STARTUP_TRACE), the median
# and the worst of --runs runs after one run that warms the disk cache and is not counted.
#
#   bench/startup_bench.sh [--app build/desktop/quorl] [--runs 7] [--cores 0,1]
set -euo pipefail
cd "$(dirname "$0")/.."
app=build/desktop/quorl
runs=7
cores=""
while (($#)); do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    *) echo "usage: $0 [--app PATH] [--runs N] [--cores LIST]" >&2; exit 2 ;;
  esac
done
command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/setup" >&2; exit 1; }

work=$(mktemp -d)
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

launch=()
[ -n "$cores" ] && launch=(taskset -c "$cores")
for run in $(seq 0 "$runs"); do
  home="$work/home$run"
  mkdir -p "$home"
  t0=$(date +%s%N)
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR= NO_AT_BRIDGE=1 \
      QUORL_PAY_URL=http://127.0.0.1:9 DISPLAY="$display" QUORL_STARTUP_TRACE="$work/trace$run" QUORL_STARTUP_T0="$t0" \
      timeout -k 5 60 "${launch[@]}" "$app" >"$work/out$run" 2>&1 || true
  grep -q '^done ' "$work/trace$run" 2>/dev/null || { echo "run $run did not finish:"; cat "$work/out$run"; exit 1; }
done

echo "start-up of $app (${cores:+cores $cores, }$runs runs after a warm-up run; ms from the program's start)"
python3 - "$work" "$runs" <<'PY'
import sys
work, runs = sys.argv[1], int(sys.argv[2])
order = ["main", "window-shown", "first-paint", "setup-done", "page-ready", "detect-answered", "patterns-ready",
         "scanner-loaded", "model-loaded", "model-ready"]
seen = {}
for r in range(1, runs + 1):
    for line in open(f"{work}/trace{r}"):
        name, ms = line.split()
        seen.setdefault(name, []).append(float(ms))
for name in order + sorted(set(seen) - set(order) - {"done"}):
    xs = sorted(seen.get(name, []))
    if not xs:
        continue
    print(f"  {name:16} median {xs[(len(xs) - 1) // 2]:7.0f}   worst {xs[-1]:7.0f}   ({len(xs)} runs)")
PY
