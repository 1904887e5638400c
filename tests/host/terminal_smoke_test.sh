#!/usr/bin/env bash
# Drives the terminal front end through tmux. In a 100 x 30 window the start-up screen shows
# with its colours, a key leads to the main menu, EXIT ends the program with exit code 1, and
# the terminal is sane again. In a 60 x 20 window the program says the terminal is too small,
# and shows its screen once the window grows. A warning (a capture device that does not open)
# shows below the PC's screen while it runs and again on stderr after; a start-up refusal (no
# card) stays readable after the program has ended by itself. Over a stand-in for the machine
# (terminal_frontend_probe, which records the scan codes it gets): in an 80 x 24 window the
# message names the size needed, the window front end and Ctrl+F12, no key reaches the PC but
# Ctrl+F12 ends; with a terminal that reports releases, a key held when the window shrinks is
# released and one pressed while it is too small never arrives.
set -u

usage="usage: terminal_smoke_test.sh PATH_TO_QUORVEL PATH_TO_TERMINAL_FRONTEND_PROBE"
program=$(realpath "${1:?$usage}")
probe=$(realpath "${2:?$usage}")
for file in "$program" "$probe"; do
  if [[ ! -x $file ]]; then
    echo "FAIL: no program at $file"
    exit 1
  fi
done
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed: skipped"
  exit 77
fi

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="quorvel-smoke-$$-$RANDOM"
failures=0
deadline_seconds=15

tmux_() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# No status line, so that the pane is the whole window.
printf 'set -g status off\n' >"$work/tmux.conf"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Starts the program in a detached session of the given size; afterwards the shell records its
# exit code and the terminal's settings, and stays so that the pane can still be read.
start() {
  local name=$1 columns=$2 rows=$3
  shift 3
  # start_env: variables for the program's environment, as NAME=VALUE words.
  start_command "$name" "$columns" "$rows" \
    "${start_env:-} $(printf %q "$program") --frontend=terminal $*"
}
# The same for the probe, which writes the codes it gets to NAME.codes.
start_probe() {
  local name=$1 columns=$2 rows=$3
  start_command "$name" "$columns" "$rows" "$(printf %q "$probe") $name.codes"
}
start_command() {
  local name=$1 columns=$2 rows=$3 run=$4
  local command="cd $(printf %q "$work") && $run 2>$name.err;"
  command+=" echo \$? >$name.rc; stty -a >$name.stty; echo finished-$name; sleep 600"
  tmux_ new-session -d -s "$name" -x "$columns" -y "$rows" "$command"
}

# Waits until the pane shows every given text; prints the pane when it does not.
wait_for_texts() {
  local name=$1
  shift
  local end=$((SECONDS + deadline_seconds)) screen text missing
  while true; do
    screen=$(tmux_ capture-pane -p -t "$name" 2>/dev/null)
    missing=""
    for text in "$@"; do
      [[ $screen == *"$text"* ]] || missing=$text
    done
    [[ -z $missing ]] && return 0
    if ((SECONDS >= end)); then
      fail "$name: the pane never showed \"$missing\"; it shows:"
      printf '%s\n' "$screen"
      return 1
    fi
    sleep 0.1
  done
}

pane_flag() { tmux_ display-message -p -t "$1" "#{$2}"; }

# A key leads to the main menu; EXIT (Esc, then Enter) ends the program with exit code 1, and
# the terminal is as the shell had it.
expect_clean_exit() {
  local name=$1
  tmux_ send-keys -t "$name" x
  wait_for_texts "$name" "M A I N      M E N U" || return
  tmux_ send-keys -t "$name" Escape
  sleep 0.5  # a lone Esc is told from Alt+key by a pause
  tmux_ send-keys -t "$name" Enter
  wait_for_texts "$name" "finished-$name" || return
  local code
  code=$(cat "$work/$name.rc")
  [[ $code == 1 ]] || fail "$name: exit code $code, expected 1"
  local setting
  for setting in icanon echo isig ixon; do
    grep -Eq "(^| )$setting( |$)" "$work/$name.stty" ||
      fail "$name: $setting is not back on after the program; stty -a says: $(tr '\n' ' ' <"$work/$name.stty")"
  done
  [[ $(pane_flag "$name" alternate_on) == 0 ]] || fail "$name: still on the alternate screen"
  [[ $(pane_flag "$name" cursor_flag) == 1 ]] || fail "$name: the cursor is still hidden"
  if tmux_ capture-pane -p -t "$name" | grep -q "Minimum request"; then
    fail "$name: the program's screen is still shown after it ended"
  fi
}

startup_texts=(
  "Quorvel  v2.2"
  "            Minimum request: SOUND BLASTER 16 & PENTIUM-133"
  "Detect configuration:"
  "   SB16 or higher = Detect"
  "      DSP version = 4.13"
  "     Base Address = 220h"
  "              IRQ = 5"
  "        DMA 8-bit = 1"
  "Sampling rate = 6144 Hz"
  "After hearing the voise Press any key, please"
)

warning="quorvel: cannot open the audio device"
# An audio driver that is not there: the named capture device cannot open, and the person is told.
start_env=SDL_AUDIODRIVER=nonexistent start roomy 100 30 --line-in=device
if wait_for_texts roomy "${startup_texts[@]}" "$warning"; then
  [[ $(tmux_ capture-pane -p -t roomy | sed -n 26p) == "$warning"* ]] ||
    fail "roomy: the warning is not on row 26, below the PC's screen"
  [[ $(pane_flag roomy alternate_on) == 1 ]] || fail "roomy: the alternate screen is not in use"
  [[ $(pane_flag roomy cursor_flag) == 0 ]] || fail "roomy: the cursor shows though it is on row 25"
  screen=$(tmux_ capture-pane -p -t roomy)
  [[ $(sed -n 2p <<<"$screen") == "                     Quorvel  v2.2"* ]] ||
    fail "roomy: the banner is not on row 1 at column 21"
  [[ $(sed -n 25p <<<"$screen") == "               After hearing the voise"* ]] ||
    fail "roomy: the prompt is not on row 24 at column 15"
  # The prompt is painted bright white, "v2.2" stays light grey.
  coloured=$(tmux_ capture-pane -p -e -t roomy)
  grep -q $'\e\\[97m *After hearing' <<<"$coloured" ||
    fail "roomy: the prompt is not bright white: $(grep 'After hearing' <<<"$coloured" | cat -v)"
  grep -q $'Quorvel  \e\\[37m' <<<"$coloured" ||
    fail "roomy: v2.2 is not light grey: $(grep 'Quorvel' <<<"$coloured" | cat -v)"
  expect_clean_exit roomy
  grep -q "^$warning" "$work/roomy.err" || fail "roomy: the warning is not repeated on stderr"
fi

start refused 100 30 --no-card
if wait_for_texts refused "finished-refused" "Sound Blaster not detected"; then
  [[ $(cat "$work/refused.rc") == 1 ]] || fail "refused: exit code $(cat "$work/refused.rc"), expected 1"
  [[ $(pane_flag refused alternate_on) == 0 ]] || fail "refused: still on the alternate screen"
  [[ ! -s $work/refused.err ]] || fail "refused: a warning about devices a PC without a card does not use"
fi

start cramped 60 20
if wait_for_texts cramped "Quorvel needs a terminal of at least 80 × 25;" "this one is 60 × 20."; then
  tmux_ resize-window -t cramped -x 100 -y 30
  wait_for_texts cramped "${startup_texts[@]}" && expect_clean_exit cramped
fi

# Waits until the probe NAME has got exactly the codes given (hexadecimal, as it writes them).
wait_for_codes() {
  local name=$1 expected=$2
  local end=$((SECONDS + deadline_seconds))
  while [[ $(cat "$work/$name.codes" 2>/dev/null) != "$expected" ]]; do
    if ((SECONDS >= end)); then
      fail "$name: the PC got the codes '$(cat "$work/$name.codes" 2>/dev/null)', expected '$expected'"
      return 1
    fi
    sleep 0.1
  done
}
# Ends the probe NAME with Ctrl+F12, which must leave it with status 0.
expect_probe_end() {
  local name=$1
  shift
  tmux_ send-keys -t "$name" "$@"
  wait_for_texts "$name" "finished-$name" || return
  [[ $(cat "$work/$name.rc") == 0 ]] || fail "$name: exit status $(cat "$work/$name.rc") after Ctrl+F12, expected 0"
}
# Bytes as the terminal sends them, for send-keys -H.
bytes() { printf %s "$1" | od -An -tx1; }

too_small_texts=(
  "Quorvel needs a terminal of at least 80 × 25; this one is 80 × 24."
  "Make it larger, or start Quorvel in a window with --frontend=window."
  "Until then, keys do nothing but Ctrl+F12, which ends Quorvel."
)
start_probe short 80 24
if wait_for_texts short "${too_small_texts[@]}"; then
  tmux_ send-keys -t short x Enter Escape Up
  expect_probe_end short C-F12
  [[ ! -s $work/short.codes ]] || fail "short: keys reached the PC behind the message: $(cat "$work/short.codes")"
fi

# A terminal granting the kitty keyboard protocol's releases, played through send-keys: a press
# of a, then the window shrinks (a is released), a's release and b's press while too small, the
# window grows again, b's release and c.
start_probe releases 100 30
if wait_for_texts releases "The probe's screen"; then
  tmux_ send-keys -t releases -H $(bytes $'\e[?11u\e[97;1:1u')
  wait_for_codes releases "1e "
  tmux_ resize-window -t releases -x 80 -y 24
  wait_for_texts releases "this one is 80 × 24."
  wait_for_codes releases "1e 9e "
  tmux_ send-keys -t releases -H $(bytes $'\e[97;1:3u\e[98;1:1u')
  # A second small size, so that the keys are read before the window grows.
  tmux_ resize-window -t releases -x 70 -y 22
  wait_for_texts releases "this one is 70 × 22."
  tmux_ resize-window -t releases -x 100 -y 30
  wait_for_texts releases "The probe's screen"
  tmux_ send-keys -t releases -H $(bytes $'\e[98;1:3u\e[99;1:1u\e[99;1:3u')
  wait_for_codes releases "1e 9e 2e ae "
  expect_probe_end releases -H $(bytes $'\e[24;5~')
  [[ $(cat "$work/releases.codes") == "1e 9e 2e ae " ]] ||
    fail "releases: the PC got the codes '$(cat "$work/releases.codes")' in the end"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "terminal smoke test passed"
