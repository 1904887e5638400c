#!/usr/bin/env bash
# Two programs comparing in one folder append to one listing.lst: two hours of virtual time
# each at threshold 0, so that every block is a detection and both write an entry every few
# milliseconds of real time. Every line of the log must be a whole entry, and every entry of
# both must be there: as many detection lines as the two screens count.
#   tests/scenarios/shared_listing_test.sh PATH_TO_QUORVEL
set -u
program=$(realpath "${1:?usage: shared_listing_test.sh PATH_TO_QUORVEL}")
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Pattern-1 from the demo; the headless run powers off after the script.
printf 'wait 1\nkey Space\nwait 1\nkey Down\nwait 0.5\nkey Enter\nwait 5\n' >record.keys
"$program" --frontend=headless --clock=virtual --keys=record.keys 2>stderr-record ||
  fail "recording: exit status $?: $(cat stderr-record)"
[[ $(stat -c %s pattern1.wav 2>/dev/null) == 18476 ]] || fail "no pattern1.wav recorded"

# COMPARISON from the menu's first cell, the threshold down to 0, two hours.
{
  printf 'wait 1\nkey Space\nwait 1\n'
  printf 'key Down\nwait 0.5\n%.0s' 1 2 3 4
  printf 'key Left\nwait 0.5\nkey Enter\nwait 2\n'
  printf 'key PgDn\nwait 0.1\n%.0s' $(seq 27)
  printf 'wait 7200\n'
} >compare.keys
# An earlier run's entry: the file is only ever appended to.
printf '\r\n\r\nStart:   12:00   28 Feb 2028   Pattern-1' >listing.lst

pids=()
for run in 1 2; do
  "$program" --frontend=headless --clock=virtual --start-time=2028-02-28T23:50 \
    --keys=compare.keys --dump-screen="screen$run.txt" 2>"stderr$run" &
  pids+=($!)
done
for run in 1 2; do
  wait "${pids[run - 1]}" || fail "comparison $run: exit status $?: $(cat "stderr$run")"
done

counted=0
for run in 1 2; do
  # The first box's count, on row 13 of the screen (line 14 of the dump).
  count=$(sed -n 14p "screen$run.txt" | grep -o 'Coincidences:─ *[0-9]*' | grep -o '[0-9]*$')
  [[ -n $count ]] && ((count >= 2000)) || fail "comparison $run counted '${count}' detections"
  counted=$((counted + ${count:-0}))
done

log=$(tr -d '\r' <listing.lst)
[[ $(head -c 2 listing.lst | od -An -c | tr -d ' ') == '\r\n' ]] ||
  fail "listing.lst does not begin with the earlier run's line break"
bad=$(grep -v '^$' <<<"$log" |
  grep -Ev '^(Start: | {7}) *[0-9]+:[0-9]{2} +[0-9]+ [A-Z][a-z]{2} [0-9]{4} +Pattern-1$')
[[ -z $bad ]] || fail "$(wc -l <<<"$bad") lines that are not whole entries, as: $(head -3 <<<"$bad")"
starts=$(grep -c '^Start:' <<<"$log")
[[ $starts == 3 ]] || fail "$starts Start lines, expected 3 (the earlier run's and two)"
detections=$(grep -c '^ \{9\}' <<<"$log")
[[ $detections == "$counted" ]] ||
  fail "$detections detection lines, where the two screens count $counted detections"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "shared listing test passed: $detections detections of two programs, every line whole"
