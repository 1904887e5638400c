# Sourced by the tests that drive the window front end on an X display of their own:
#   source "$(dirname "$0")/../support/display.sh" TOOL...
# It skips the test (status 77) when Xvfb, xdotool or another TOOL named is missing, makes a
# work folder $work that is removed at the end, kills at the end every process whose id the test
# adds to $pids, and counts failed checks with fail; finish ends the test with the count or its
# line of success. start_display DIR starts an Xvfb of 1600x1200 on a number the server picks,
# its log in DIR, and exports DISPLAY; $display_pid is the server's id.
# shellcheck shell=bash
for tool in Xvfb xdotool "$@"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
failures=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$*"
}

start_display() {
  local dir=$1
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  display_pid=$!
  pids+=("$display_pid")
  exec 3>&-
  for _ in $(seq 50); do
    [[ -s $dir/display ]] && break
    sleep 0.1
  done
  if [[ ! -s $dir/display ]]; then
    echo "Xvfb did not start: skipped"
    cat "$dir/xvfb.log"
    exit 77
  fi
  export DISPLAY=":$(head -1 "$dir/display")"
}

# A window's id once it is mapped, by its name (a pattern; the program's own name by default),
# waited for up to 30 s (a sanitizer build on a busy machine is slow to start); empty if none
# came.
find_window() {
  local name=${1:-'^Quorvel$'}
  local found=""
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    [[ -n $found ]] && break
    sleep 0.1
  done
  echo "$found"
}
