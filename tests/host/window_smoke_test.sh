#!/usr/bin/env bash
# Drives the window front end under Xvfb with real key presses and releases from xdotool. The
# window's pixels are compared, dot for dot, with pictures that window_shot_check renders from
# the program's own screen dumps and the font: the start-up report, the main menu, the signal
# monitor, the comparison screen; in a window too small for them, shrunk whole. A comparison ends only when Esc is released, not when it is
# pressed; F12 saves a screenshot of what is shown; Ctrl+F12 powers the PC off (exit status 0).
set -u

usage="usage: window_smoke_test.sh QUORVEL WINDOW_SHOT_CHECK WINDOW_FRONTEND_PROBE"
if [[ $# -ne 3 ]]; then
  echo "$usage"
  exit 2
fi
program=$(realpath "${1:?$usage}")
check=$(realpath "${2:?$usage}")
probe=$(realpath "${3:?$usage}")
source "$(dirname "$0")/../support/display.sh" perl
start_display "$work"

# Pattern 1: three seconds of a slow wave, which rises at half of its samples.
perl -e 'print "RIFF", pack("V", 36 + 18432), "WAVEfmt ", pack("VvvVVvv", 16, 1, 1, 6144, 6144, 1, 8),
         "data", pack("V", 18432), map { chr(128 + int(90 * sin($_ / 7))) } 0 .. 18431' \
  >"$work/pattern1.wav"

# Dumps 6 s apart; the keys come from xdotool after each dump has been checked, so that a slow
# or busy machine (a dump late, a check slow) leaves each step its time.
cat >"$work/script.keys" <<'KEYS'
wait 2
dump startup.txt
wait 6
dump menu.txt
wait 6
dump monitor.txt
wait 6
dump comparison.txt
wait 6
dump held.txt
wait 6
dump released.txt
KEYS

cd "$work" || exit 1
# Software drawing straight to the X window (no GL beneath it), so that the window holds exactly
# the pixels the front end drew and no GL driver's threads run in the process.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
# Under AddressSanitizer: the libraries under SDL's video (D-Bus, the X client) keep memory for
# the life of the process, which the leak check would report as ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$program" --frontend=window \
  --cd=silence --line-in=silence --mic=silence --output=none --keys=script.keys \
  >program.out 2>&1 &
program_pid=$!
pids+=($program_pid)

wait_for_file() {
  local end=$((SECONDS + 20))
  while [[ ! -s $1 ]]; do
    if ((SECONDS >= end)); then
      fail "no $1 was written"
      cat program.out
      return 1
    fi
    sleep 0.05
  done
  sleep 0.2  # written whole
}

window=$(find_window)
if [[ -z $window ]]; then
  fail "no window named Quorvel appeared"
  cat program.out
  exit 1
fi
xdotool windowfocus --sync "$window"
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[[ $size == 1280x960 ]] || fail "the window is $size, expected 1280x960 (twice 640 x 480)"

# The text screen, 640 x 400 dots, is shown twice as wide and twice as tall: the nearest whole
# factors to the 4:3 monitor's 2 x 2.4 that fit in 1280 x 960.
shows() {
  local dump=$1
  if [[ -s $dump.png ]]; then
    "$check" window "$window" "$dump.png" 2 2 || fail "the window does not show $dump.png"
  else
    "$check" window "$window" "$dump" 2 2 || fail "the window does not show $dump"
  fi
}
key() { xdotool key --delay 60 "$@"; }

wait_for_file startup.txt && shows startup.txt
grep -q "After hearing the voise Press any key" startup.txt || fail "startup.txt is not the report"
key x
wait_for_file menu.txt && shows menu.txt
grep -q "M A I N      M E N U" menu.txt || fail "menu.txt is not the main menu"

key Return  # SIGNAL SOURCE
wait_for_file monitor.txt && shows monitor.txt
if [[ -s monitor.txt.png ]]; then
  grep -q "Return to MAIN MENU" monitor.txt || fail "monitor.txt has not the monitor's text"
  key Escape
else
  echo "note: SIGNAL SOURCE does not show the graphics monitor yet; its screen was $(sed -n 5p monitor.txt | tr -s ' ')"
fi

# COMPARISON: Down four times, Left, Enter.
sleep 0.5
key Down Down Down Down Left Return
wait_for_file comparison.txt && shows comparison.txt
grep -q "Return: <Esc>" comparison.txt || fail "comparison.txt is not the comparison screen"

# Esc held down across a dump: the comparison goes on until the key comes up.
xdotool keydown Escape
wait_for_file held.txt
grep -q "Return: <Esc>" held.txt || fail "pressing Esc, before its release, ended the comparison"
xdotool keyup Escape
wait_for_file released.txt && shows released.txt
grep -q "M A I N      M E N U" released.txt || fail "releasing Esc did not end the comparison"

# A smaller window shows the picture whole, once across, in the middle.
xdotool windowsize --sync "$window" 700 500
"$check" window "$window" released.txt 1 1 || fail "the window at 700 x 500 does not show the screen once, centred"
# Smaller than one dot a pixel: the whole screen shrunk to the monitor's shape, each pixel the
# mean of the dots it covers, so that no row of dots is left out.
xdotool windowsize --sync "$window" 400 300
"$check" shrunk "$window" released.txt 400 300 || fail "the window at 400 x 300 does not show the screen shrunk whole"
xdotool windowsize --sync "$window" 500 600
"$check" shrunk "$window" released.txt 500 375 || fail "the window at 500 x 600 does not show the screen shrunk whole, centred"

# F12: a PNG of the picture in the current directory, and the program never sees the key.
key F12
sleep 1
shot=$(ls quorvel-*.png 2>/dev/null | head -1)
if [[ -z $shot ]]; then
  fail "F12 saved no screenshot"
else
  "$check" png "$shot" released.txt || fail "the screenshot is not the screen"
fi

# Ctrl+F12 powers the PC off: the program ends with status 0 and the window goes.
key ctrl+F12
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
  fail "Ctrl+F12 did not end the program"
else
  wait "$program_pid"
  code=$?
  [[ $code == 0 ]] || fail "the program ended with $code after Ctrl+F12, expected 0"
fi

# The graphics screen, which the program shows only in the signal monitor, from a stand-in for
# the machine: 640 x 480 twice across and down, then once in a smaller window.
"$probe" probe.png >probe.out 2>probe.err &
probe_pid=$!
pids+=($probe_pid)
# The probe has a warning for the person: the window's title shows it.
window=$(find_window '^Quorvel - ')
if [[ -z $window ]]; then
  fail "the probe opened no window with its warning in the title"
else
  title=$(xdotool getwindowname "$window")
  [[ $title == "Quorvel - the probe's warning" ]] || fail "the window's title is '$title'"
  xdotool windowfocus --sync "$window"
  "$check" window "$window" probe.png 2 2 || fail "the window does not show the graphics screen"
  xdotool windowsize --sync "$window" 700 520
  "$check" window "$window" probe.png 1 1 || fail "the smaller window does not show the graphics screen"
  xdotool windowsize --sync "$window" 400 300
  "$check" shrunk "$window" probe.png 400 300 || fail "the window at 400 x 300 does not show the graphics screen shrunk"
  key Up F12 ctrl+F12
  for _ in $(seq 100); do
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$probe_pid" || fail "the probe ended with status $?"
  # Up's make and break after 0xE0, then Ctrl's make; F12 never.
  codes=$(head -1 probe.out)
  [[ $codes == "e0 48 e0 c8 1d "* ]] || fail "the probe got the codes '$codes'"
  [[ $codes != *58* && $codes != *d8* ]] || fail "F12 reached the PC: '$codes'"
  ls quorvel-*.png | grep -qv "^$shot$" || fail "F12 in the graphics screen saved no screenshot"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed; the program said:"
  cat program.out
  [[ -f probe.out ]] && cat probe.out probe.err
  exit 1
fi
echo "window smoke test passed"
