#!/usr/bin/env bash
# A comparison with check files on, at threshold 0, on a disk that takes no file beyond 16 KiB
# (ulimit -f 16, in KiB): a check file (18,476 bytes) can never be saved. None may be left cut or empty
# under its name or as a temporary file, and the notice line (standard error, headless) says
# that a check file could not be saved, once.
#   tests/scenarios/full_disk_test.sh PATH_TO_QUORVEL
set -u
program=$(realpath "${1:?usage: full_disk_test.sh PATH_TO_QUORVEL}")
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Pattern-1 from the demo, with the disk as it is.
printf 'wait 1\nkey Space\nwait 1\nkey Down\nwait 0.5\nkey Enter\nwait 5\n' >record.keys
"$program" --frontend=headless --clock=virtual --keys=record.keys 2>stderr-record ||
  fail "recording: exit status $?: $(cat stderr-record)"

# COMPARISON, threshold 0, check files on, half an hour: the log, too, grows to the limit.
{
  printf 'wait 1\nkey Space\nwait 1\n'
  printf 'key Down\nwait 0.5\n%.0s' 1 2 3 4
  printf 'key Left\nwait 0.5\nkey Enter\nwait 2\n'
  printf 'key PgDn\nwait 0.1\n%.0s' $(seq 27)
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
count=$(sed -n 14p screen.txt | grep -o 'Coincidences:─ *[0-9]*' | grep -o '[0-9]*$')
((${count:-0} >= 500)) || fail "only '${count}' detections"

left=$(find check1 -type f 2>/dev/null)
[[ -z $left ]] || fail "files left in check1: $(ls -l check1 | head -3)"
notices=$(grep -c "^quorvel: the PC's file check1/.* could not be saved: File too large$" stderr)
[[ $notices == 1 ]] || fail "$notices notices about check files, expected 1: $(head -c 500 stderr)"
grep -q "^quorvel: the PC's file listing.lst could not be saved: File too large$" stderr ||
  fail "the log that reached the limit was not told: $(head -c 500 stderr)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "full disk test passed: $count detections, no check file left short, told once"
