#!/usr/bin/env bash
# Where quorvel writes what the command line names (the screen dumps, the card's output, the
# help): a place that cannot take it ends the run with status 2 and one line with the system's
# reason, and a FIFO is written to a reader or refused, never waited on without end. Each run
# has a time limit far above what it needs, so that a hang fails the case instead of the suite.
#   tests/host/outputs_test.sh PATH_TO_QUORVEL
set -u
# shellcheck source=tests/support/scenario.sh
source "$(dirname "$0")/../support/scenario.sh" "$@"

printf 'wait 1\n' >plain.keys
printf 'wait 1\ndump fifo\n' >fifo.keys
printf 'wait 1\ndump missing/screen.txt\n' >missing.keys
printf 'wait 1\ndump screen.txt\n' >good.keys
run="--frontend=headless --clock=virtual --cd=silence --line-in=silence --mic=silence"

# name | reader of the FIFO (none, cat) | arguments | standard output | status | the line on
# standard error ("" for none)
cases=(
  "help on a full disk|none|--help|/dev/full|2|quorvel: cannot write to standard output: No space left on device"
  "dump at the end to a full disk|none|$run --keys=plain.keys --output=none --dump-screen=/dev/full|/dev/null|2|quorvel: cannot write the screen dump /dev/full: No space left on device"
  "dump at the end to a FIFO nobody reads|none|$run --keys=plain.keys --output=none --dump-screen=fifo|/dev/null|2|quorvel: cannot write the screen dump fifo: it is a FIFO that no process opened for reading within 5 s"
  "dump at the end to a FIFO that is read|cat|$run --keys=plain.keys --output=none --dump-screen=fifo|/dev/null|0|"
  "script dump into a missing folder|none|$run --keys=missing.keys --output=none|/dev/null|2|quorvel: cannot write the screen dump missing/screen.txt: No such file or directory"
  "script dump to a FIFO nobody reads|none|$run --keys=fifo.keys --output=none|/dev/null|2|quorvel: cannot write the screen dump fifo: it is a FIFO that no process opened for reading within 5 s"
  "script dump that is written|none|$run --keys=good.keys --output=none|/dev/null|0|"
  "output to a FIFO nobody reads|none|$run --keys=plain.keys --output=file:fifo|/dev/null|2|quorvel: --output: cannot create the sound file fifo: a FIFO cannot take a WAV file, whose header is written last"
  "output to a FIFO that is read|cat|$run --keys=plain.keys --output=file:fifo|/dev/null|2|quorvel: --output: cannot create the sound file fifo: a FIFO cannot take a WAV file, whose header is written last"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name reader arguments output expected line <<<"$case"
  rm -f fifo
  mkfifo fifo
  reader_pid=
  if [[ $reader == cat ]]; then
    cat fifo >from-fifo &
    reader_pid=$!
  fi
  # shellcheck disable=SC2086 # the arguments are words
  timeout -s KILL 60 "$program" $arguments >"$output" 2>stderr
  status=$?
  [[ $status == "$expected" ]] || fail "$name: exit status $status, expected $expected"
  [[ $(cat stderr) == "$line" ]] || fail "$name: standard error '$(cat stderr)', expected '$line'"
  if [[ -n $reader_pid ]]; then
    # The reader ends when quorvel has closed the FIFO; one left waiting is ended here.
    for _ in $(seq 100); do
      kill -0 "$reader_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$reader_pid" 2>/dev/null && fail "$name: quorvel never opened the FIFO for its reader"
    wait "$reader_pid" 2>/dev/null
    if [[ $expected == 0 ]]; then
      grep -q 'Quorvel  v2.2' from-fifo || fail "$name: the reader got no screen"
    fi
  fi
done
grep -q 'Quorvel  v2.2' screen.txt 2>/dev/null || fail "the script's dump was not written"

# The device list with no audio driver to ask: status 2, as for a device that cannot be opened,
# not the program's own 1.
SDL_AUDIODRIVER=none-such timeout -s KILL 60 "$program" --list-devices >/dev/null 2>stderr
status=$?
[[ $status == 2 ]] || fail "--list-devices without an audio driver: exit status $status, expected 2"
grep -q '^quorvel: no audio driver starts' stderr || fail "--list-devices said '$(cat stderr)'"

finish "outputs test passed: ${#cases[@]} cases"
