#!/usr/bin/env bash
# A 24-hour comparison in virtual time: three patterns recorded from the demo (chimes, noise
# bursts, plucks), check files on, from noon on 28 February 2028 across midnight into the 29th.
# The demo comes round every minute, so each pattern is detected once a minute, every minute,
# and nothing else is; each detection has its check file, named after its minute; and every
# check file of a pattern holds the same samples, so the card's sample clock has not drifted
# against the demo by a single sample in 24 hours. Also prints the program's memory (resident
# set at the start, largest and last, sampled from /proc), for the record: not asserted.
#   tests/scenarios/day_comparison_test.sh PATH_TO_QUORVEL
set -u
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh" "$@"

# Pattern-1 from 2.2 s, Pattern-2 from 24.4 s, Pattern-3 from 37.6 s of the demo's minute;
# then COMPARISON, C (check files on), 24 hours, Esc, and EXIT.
cat >day.keys <<'KEYS'
wait 1
key Space
wait 1
key Down
wait 0.2
key Enter
wait 22
key Right
wait 0.2
key Enter
wait 13
key Right
wait 0.2
key Enter
wait 10
key Left
wait 0.2
key Left
wait 0.2
key Down
wait 0.2
key Down
wait 0.2
key Down
wait 0.2
key Left
wait 0.2
key Enter
wait 2
key c
wait 86400
key Esc
wait 2
key Esc
wait 0.5
key Enter
KEYS

"$program" --frontend=headless --clock=virtual --start-time=2028-02-28T12:00 --keys=day.keys \
  2>stderr &
pid=$!
rss=()
while kill -0 "$pid" 2>/dev/null; do
  sample=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [[ -n $sample ]] && rss+=("$sample")
  sleep 0.5
done
wait "$pid"
status=$?
[[ $status == 1 ]] || fail "exit status $status, expected 1 (EXIT)"
if ((${#rss[@]} > 0)); then
  largest=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  echo "memory (resident, KiB), sampled every 0.5 s: first ${rss[0]}, at a quarter" \
    "${rss[${#rss[@]} / 4]}, at half ${rss[${#rss[@]} / 2]}, largest $largest, last ${rss[-1]}"
fi

log=$(tr -d '\r' <listing.lst 2>/dev/null)
[[ -n $log ]] || fail "no listing.lst"
grep -q '^Start:   12:00   28 Feb 2028   Pattern-1   Pattern-2   Pattern-3$' <<<"$log" ||
  fail "no Start line for 28 Feb 2028 12:00 with the three patterns"
grep -q '^Finish:  12:00   29 Feb 2028$' <<<"$log" || fail "no Finish line at 12:00 on 29 Feb 2028"
entries=$(grep -Ev '^(Start|Finish):|^$' <<<"$log")
others=$(grep -Ev '^ +[0-9]+:[0-9]{2}   2[89] Feb 2028   Pattern-[123]$' <<<"$entries")
[[ -z $others ]] || fail "lines that are no detection: $(head -3 <<<"$others")"

# The minutes of the run after the first: 12:01 on the 28th to 12:00 on the 29th, 1,440 in all.
run_minutes() {
  for minute in $(seq 1 1440); do echo "2028-02-28 12:00 UTC + $minute minutes"; done |
    LC_ALL=C date -u -f - "$1"
}
expected_minutes=$(run_minutes '+%-H:%M %d %b %Y')
expected_files=$(run_minutes '+%m%d%H%M.wav' | sort)
for pattern in 1 2 3; do
  minutes=$(grep "Pattern-$pattern\$" <<<"$entries" | awk '{print $1, $2, $3, $4}')
  count=$(grep -c . <<<"$minutes")
  [[ $count == 1440 ]] || fail "Pattern-$pattern: $count detections, expected 1440"
  [[ $minutes == "$expected_minutes" ]] ||
    fail "Pattern-$pattern: not one detection in every minute from 12:01 to 12:00: $(diff \
      <(echo "$expected_minutes") <(echo "$minutes") | head -4 | tr '\n' ' ')"
  # One check file a detection, named MMDDHHMM.wav after its minute, all with the same samples.
  files=$(ls "check$pattern" 2>/dev/null | sort)
  [[ $files == "$expected_files" ]] ||
    fail "check$pattern: the files do not match the log's minutes ($(grep -c . <<<"$files") files)"
  distinct=$(md5sum "check$pattern"/*.wav 2>/dev/null | awk '{print $1}' | sort -u | wc -l)
  [[ $distinct == 1 ]] ||
    fail "check$pattern: $distinct different contents; the detections drifted against the demo"
done
[[ ! -s stderr ]] || fail "messages on stderr: $(head -3 stderr)"

finish "24-hour comparison test passed"
