#!/usr/bin/env bash
# A termination signal during a comparison is the power going off: Quorvel exits with 128 + the
# signal's number, listing.lst holds whole lines and no Finish line, no temporary file is left.
# Headless, in virtual time, so that detections come every minute of the demo within seconds.
set -u
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh" "$@"

# Record Pattern-1 from the demo, start a comparison of it, and let it run.
keys='wait 1
key Space
wait 1
key Down
wait 0.5
key Enter
wait 5
key Down
wait 0.5
key Down
wait 0.5
key Down
wait 0.5
key Left
wait 0.5
key Enter
wait 100000'

for signal in TERM INT HUP; do
  run="$work/$signal"
  mkdir "$run"
  printf '%s\n' "$keys" >"$run/keys"
  (cd "$run" && exec "$program" --frontend=headless --clock=virtual \
    --start-time=2028-02-28T23:50 --keys=keys 2>/dev/null) &
  pid=$!
  detected=false
  for _ in $(seq 1200); do  # until a few detections are logged, a minute at most on a busy machine
    [[ -f $run/listing.lst ]] && (($(grep -c Pattern-1 "$run/listing.lst") >= 3)) && {
      detected=true
      break
    }
    sleep 0.05
  done
  $detected || fail "SIG$signal: fewer than 3 detections logged within a minute"
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  [[ $status == "$expected" ]] || fail "SIG$signal: exit status $status, expected $expected"
  [[ -f $run/listing.lst ]] || { fail "SIG$signal: no listing.lst"; continue; }
  grep -q Finish "$run/listing.lst" && fail "SIG$signal: a Finish line after the power went off"
  grep -q '^Start: ' "$run/listing.lst" || fail "SIG$signal: no Start line"
  bad=$(not_whole_entries <"$run/listing.lst")
  [[ -z $bad ]] || fail "SIG$signal: lines that are not whole entries: $bad"
  ls "$run"/*.tmp >/dev/null 2>&1 && fail "SIG$signal: a temporary file was left"
  [[ $(stat -c %s "$run/pattern1.wav") == 18476 ]] || fail "SIG$signal: pattern1.wav changed size"
done

finish "signal test passed"
