#!/usr/bin/env bash
# The host CPU a waiting Quorvel costs, at the main menu, in the remark editor, or during a
# comparison of one pattern recorded from the demo: in the terminal front end under tmux, or in
# the window front end under a private Xvfb (keys from xdotool).
#   bench/idle_cpu.sh QUORVEL menu|remark|comparison [SECONDS] [terminal|window]
# Prints the share of one core that the process used (user + system, from /proc/PID/stat) over
# SECONDS (default 60), measured after the screen has settled.
set -euo pipefail
program=$(realpath "$1")
where=$2
seconds=${3:-60}
frontend=${4:-terminal}
work=$(mktemp -d)
socket="quorvel-idle-$$"
pids=()
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

if [ "$where" = comparison ]; then
  # One pattern, recorded headless in virtual time from the demo.
  printf 'wait 1\nkey Space\nwait 1\nkey Down\nwait 0.5\nkey Enter\nwait 5\n' >record.keys
  "$program" --frontend=headless --clock=virtual --keys=record.keys 2>/dev/null
  [ -f pattern1.wav ] || { echo "no pattern recorded" >&2; exit 1; }
fi

case $frontend in
  terminal)
    tmux -L "$socket" new-session -d -c "$work" -x 100 -y 30 \
      "exec $program --output=none 2>$work/stderr"
    send() { tmux -L "$socket" send-keys "$@"; sleep 0.5; }
    sleep 1
    pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
    ;;
  window)
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 50); do
      [ -s "$work/display" ] && break
      sleep 0.1
    done
    export DISPLAY=":$(head -1 "$work/display")"
    "$program" --frontend=window --output=none 2>"$work/stderr" &
    pid=$!
    pids+=("$pid")
    window=$(xdotool search --sync --onlyvisible --name '^Quorvel( - |$)' | head -1)
    xdotool windowfocus --sync "$window"
    # tmux's key names as xdotool spells them.
    send() {
      local key
      for key in "$@"; do
        case $key in
          Space) key=space ;;
          Enter) key=Return ;;
        esac
        xdotool key "$key"
      done
      sleep 0.5
    }
    sleep 1
    ;;
  *) echo "terminal or window" >&2; exit 2 ;;
esac
send Space
case $where in
  menu) ;;
  remark) send Down; send Down; send Down; send Enter ;;
  comparison) send Down; send Down; send Down; send Down; send Left; send Enter ;;
  *) echo "menu, remark or comparison" >&2; exit 2 ;;
esac
sleep 5
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
hz=$(getconf CLK_TCK)
if [ "$frontend" = terminal ]; then
  tmux -L "$socket" capture-pane -p | sed -n '1,25p' >"$work/screen.txt"
fi
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v w="$where" -v f="$frontend" \
  'BEGIN { printf "%s (%s): %.2f %% of a core over %d s\n", w, f, 100 * t / hz / s, s }'
if [ -n "${IDLE_CPU_SCREEN:-}" ] && [ -f "$work/screen.txt" ]; then cat "$work/screen.txt"; fi
