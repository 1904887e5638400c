#!/usr/bin/env bash
# A comparison with check files on, at threshold 0, on a disk that takes no file beyond 16 KiB
# (ulimit -f 16, in KiB): a check file (18,476 bytes) can never be saved. None may be left cut or empty
# under its name or as a temporary file, and the notice line (standard error, headless) says
# that a check file could not be saved, once.
#   tests/scenarios/full_disk_test.sh PATH_TO_QUORVEL
set -u
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh" "$@"

# Pattern-1 from the demo, with the disk as it is.
record_demo_pattern

# COMPARISON, threshold 0, check files on, half an hour: the log, too, grows to the limit.
{
  comparison_keys_at_threshold_0
  printf 'key c\nwait 1800\n'
} >compare.keys
(
  ulimit -f 16
  exec "$program" --frontend=headless --clock=virtual --start-time=2028-02-28T23:50 \
    --keys=compare.keys --dump-screen=screen.txt 2>stderr
)
status=$?
[[ $status == 0 ]] || fail "exit status $status: $(cat stderr)"
grep -q 'Recording check files: Yes' screen.txt || fail "check files were not on"
count=$(first_box_count screen.txt)
((${count:-0} >= 500)) || fail "only '${count}' detections"

left=$(find check1 -type f 2>/dev/null)
[[ -z $left ]] || fail "files left in check1: $(ls -l check1 | head -3)"
notices=$(grep -c "^quorvel: the PC's file check1/.* could not be saved: File too large$" stderr)
[[ $notices == 1 ]] || fail "$notices notices about check files, expected 1: $(head -c 500 stderr)"
grep -q "^quorvel: the PC's file listing.lst could not be saved: File too large$" stderr ||
  fail "the log that reached the limit was not told: $(head -c 500 stderr)"

finish "full disk test passed: $count detections, no check file left short, told once"
