# Sourced by the real-window scripts after they set `out` and define `fail`: waits on what the page
# shows, and clicks on it.

# What the page shows, as the application's page watch describes it (see shell/page_watch.h): jq
# tests on this file wait for what the user would see. A condition gets DEADLINE seconds: generous,
# because the tests must pass while another build loads the same cores.
export QUORL_PAGE_WATCH="$out/page.json"
DEADLINE=${DEADLINE:-180}

# Waits until the jq test $1 holds for the page (at most DEADLINE seconds); fails naming $2.
wait_page() {
  local test=$1 what=$2 end=$((SECONDS + DEADLINE))
  until jq -e "$test" "$QUORL_PAGE_WATCH" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && fail "timed out waiting for $what"
    sleep 0.1
  done
}

# Waits until the command after $1 (a description) succeeds (at most DEADLINE seconds); fails naming it.
wait_for() {
  local what=$1 end=$((SECONDS + DEADLINE))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && fail "timed out waiting for $what"
    sleep 0.1
  done
}

# Clicks the middle of the page's element with the id $1, or of the tab $1 given as tab:NAME, where
# the page watch last saw it, once it is shown and enabled. Needs `window`.
click_el() {
  local id=$1 path
  case "$id" in tab:*) path=".tabs[\"${id#tab:}\"]" ;; *) path=".el[\"$id\"]" ;; esac
  wait_page "$path.shown and ($path.disabled | not)" "$id to be shown and enabled"
  local x y
  read -r x y < <(jq -r "$path.rect | \"\(.[0] + .[2] / 2 | floor) \(.[1] + .[3] / 2 | floor)\"" "$QUORL_PAGE_WATCH")
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
