#!/usr/bin/env bash
# Two programs comparing in one folder append to one listing.lst: two hours of virtual time
# each at threshold 0, so that every block is a detection and both write an entry every few
# milliseconds of real time. Every line of the log must be a whole entry, and every entry of
# both must be there: as many detection lines as the two screens count.
#   tests/scenarios/shared_listing_test.sh PATH_TO_QUORVEL
set -u
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh" "$@"

record_demo_pattern

# COMPARISON at threshold 0 for two hours.
{
  comparison_keys_at_threshold_0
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
  count=$(first_box_count "screen$run.txt")
  [[ -n $count ]] && ((count >= 2000)) || fail "comparison $run counted '${count}' detections"
  counted=$((counted + ${count:-0}))
done

log=$(tr -d '\r' <listing.lst)
[[ $(head -c 2 listing.lst | od -An -c | tr -d ' ') == '\r\n' ]] ||
  fail "listing.lst does not begin with the earlier run's line break"
bad=$(not_whole_entries <listing.lst)
[[ -z $bad ]] || fail "$(wc -l <<<"$bad") lines that are not whole entries, as: $(head -3 <<<"$bad")"
starts=$(grep -c '^Start:' <<<"$log")
[[ $starts == 3 ]] || fail "$starts Start lines, expected 3 (the earlier run's and two)"
detections=$(grep -c '^ \{9\}' <<<"$log")
[[ $detections == "$counted" ]] ||
  fail "$detections detection lines, where the two screens count $counted detections"

finish "shared listing test passed: $detections detections of two programs, every line whole"
