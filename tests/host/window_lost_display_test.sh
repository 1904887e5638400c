#!/usr/bin/env bash
# The X display going away under the window (its server killed during a comparison) ends the run
# in order with status 3, not Xlib's 1 at once: one line says so, the PC is powered off between
# two of the program's file operations (listing.lst holds whole lines and no Finish line, no
# temporary file is left), the card's output file gets its finished header and the screen dump is
# written, as at any other end.
set -u

program=$(realpath "${1:?usage: window_lost_display_test.sh PATH_TO_QUORVEL}")
suppressions=$(realpath "$(dirname "$0")/mesa-races.supp")
source "$(dirname "$0")/../support/display.sh"

# Both drawing paths: software straight to the X window, and SDL's default (GL, whose libraries
# hold the display too).
for renderer in software default; do
  run="$work/$renderer"
  mkdir "$run"
  start_display "$run"

  # Record Pattern-1 from the demo and start a comparison of it.
  printf '%s\n' 'wait 1' 'key Space' 'wait 1' 'key Down' 'wait 0.5' 'key Enter' 'wait 5' \
    'key Down' 'wait 0.5' 'key Down' 'wait 0.5' 'key Down' 'wait 0.5' 'key Left' 'wait 0.5' \
    'key Enter' >"$run/keys"
  (
    cd "$run" || exit 1
    if [[ $renderer == software ]]; then
      export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    fi
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    # Under ThreadSanitizer: Mesa's GL driver races between its own threads.
    export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$suppressions"
    exec "$program" --frontend=window --clock=virtual --start-time=2028-02-28T23:50 \
      --keys=keys --output=file:out.wav --dump-screen=dump.txt >program.out 2>&1
  ) &
  program_pid=$!
  pids+=($program_pid)

  # The window (its title may carry a warning), then a few detections logged.
  if [[ -z $(find_window '^Quorvel') ]]; then
    fail "$renderer: no window named Quorvel appeared"
    cat "$run/program.out"
    continue
  fi
  for _ in $(seq 300); do
    [[ -f $run/listing.lst ]] && (($(grep -c Pattern-1 "$run/listing.lst") >= 3)) && break
    sleep 0.1
  done
  grep -q Pattern-1 "$run/listing.lst" 2>/dev/null || fail "$renderer: the comparison did not run"
  kill "$display_pid"
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    fail "$renderer: the program did not end after its display went away"
    kill -KILL "$program_pid"
    continue
  fi
  wait "$program_pid"
  status=$?
  [[ $status == 3 ]] || fail "$renderer: exit status $status after the display went away, expected 3"
  grep -qx 'quorvel: the display went away: the PC was powered off' "$run/program.out" ||
    fail "$renderer: the program said: $(cat "$run/program.out")"
  grep -q XIO "$run/program.out" && fail "$renderer: Xlib's own message came out"
  grep -q 'M A I N      M E N U\|Return: <Esc>' "$run/dump.txt" 2>/dev/null ||
    fail "$renderer: no screen dump was written at the end"
  # The output file whole: its header counts the bytes that follow it.
  if [[ -s $run/out.wav ]]; then
    size=$(stat -c %s "$run/out.wav")
    riff=$(od -An -tu4 -j4 -N4 "$run/out.wav" | tr -d ' ')
    data=$(od -An -tu4 -j40 -N4 "$run/out.wav" | tr -d ' ')
    [[ $riff == $((size - 8)) && $data == $((size - 44)) ]] ||
      fail "$renderer: out.wav's header counts $riff and $data bytes for a file of $size"
  else
    fail "$renderer: no out.wav"
  fi
  grep -q Finish "$run/listing.lst" && fail "$renderer: a Finish line after the power went off"
  bad=$(tr -d '\r' <"$run/listing.lst" | grep -v '^$' |
    grep -Ev '^(Start: | {7}) *[0-9]+:[0-9]{2} +[0-9]+ [A-Z][a-z]{2} [0-9]{4} +Pattern-1$')
  [[ -z $bad ]] || fail "$renderer: lines of listing.lst that are not whole entries: $bad"
  ls "$run"/*.tmp >/dev/null 2>&1 && fail "$renderer: a temporary file was left"
done

finish "lost display test passed"
