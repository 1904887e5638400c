# Sourced by the tests that run the whole program headless, in virtual time, on key scripts:
#   source "$(dirname "$0")/../support/scenario.sh" "$@"
# It takes the program from the test's first argument as $program, makes a work folder $work
# that is removed at the end (kept with KEEP=1) and enters it. fail counts a failed check, and
# finish ends the test: with the count of failed checks, or else with its line of success.
# shellcheck shell=bash
program=$(realpath "${1:?usage: $(basename "$0") PATH_TO_QUORVEL}")
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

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

# Pattern-1 recorded from the demo into pattern1.wav; the headless run powers off after its
# script.
record_demo_pattern() {
  printf 'wait 1\nkey Space\nwait 1\nkey Down\nwait 0.5\nkey Enter\nwait 5\n' >record.keys
  "$program" --frontend=headless --clock=virtual --keys=record.keys 2>stderr-record ||
    fail "recording: exit status $?: $(cat stderr-record)"
  [[ $(stat -c %s pattern1.wav 2>/dev/null) == 18476 ]] || fail "no pattern1.wav recorded"
}

# The keys that start COMPARISON from the menu's first cell and take its threshold down to 0,
# so that every block is a detection.
comparison_keys_at_threshold_0() {
  printf 'wait 1\nkey Space\nwait 1\n'
  printf 'key Down\nwait 0.5\n%.0s' 1 2 3 4
  printf 'key Left\nwait 0.5\nkey Enter\nwait 2\n'
  printf 'key PgDn\nwait 0.1\n%.0s' $(seq 27)
}

# The count of the comparison screen's first box in a screen dump (row 13, the dump's line 14).
first_box_count() {
  sed -n 14p "$1" | grep -o 'Coincidences:─ *[0-9]*' | grep -o '[0-9]*$'
}

# The lines of listing.lst on standard input that are not whole entries of Pattern-1 (a time, a
# date and the pattern's name), blank lines and line ends aside.
not_whole_entries() {
  tr -d '\r' | grep -v '^$' |
    grep -Ev '^(Start: | {7}) *[0-9]+:[0-9]{2} +[0-9]+ [A-Z][a-z]{2} [0-9]{4} +Pattern-1$'
}
