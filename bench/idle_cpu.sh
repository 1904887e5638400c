#!/usr/bin/env bash
# The host CPU a waiting Quorvel costs, in the terminal front end under tmux: at the main menu,
# in the remark editor, or during a comparison of one pattern recorded from the demo.
#   bench/idle_cpu.sh QUORVEL menu|remark|comparison [SECONDS]
# Prints the share of one core that the process used (user + system, from /proc/PID/stat) over
# SECONDS (default 60), measured after the screen has settled.
set -euo pipefail
program=$(realpath "$1")
where=$2
seconds=${3:-60}
work=$(mktemp -d)
socket="quorvel-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

if [ "$where" = comparison ]; then
  # One pattern, recorded headless in virtual time from the demo.
  printf 'wait 1\nkey Space\nwait 1\nkey Down\nwait 0.5\nkey Enter\nwait 5\n' >record.keys
  "$program" --frontend=headless --clock=virtual --keys=record.keys 2>/dev/null
  [ -f pattern1.wav ] || { echo "no pattern recorded" >&2; exit 1; }
fi

tmux -L "$socket" new-session -d -c "$work" -x 100 -y 30 "exec $program --output=none 2>$work/stderr"
send() { tmux -L "$socket" send-keys "$@"; sleep 0.5; }
sleep 1
send Space
case $where in
  menu) ;;
  remark) send Down; send Down; send Down; send Enter ;;
  comparison) send Down; send Down; send Down; send Down; send Left; send Enter ;;
  *) echo "menu, remark or comparison" >&2; exit 2 ;;
esac
sleep 5
pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
hz=$(getconf CLK_TCK)
tmux -L "$socket" capture-pane -p | sed -n '1,25p' >"$work/screen.txt"
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v w="$where" \
  'BEGIN { printf "%s: %.2f %% of a core over %d s\n", w, 100 * t / hz / s, s }'
if [ -n "${IDLE_CPU_SCREEN:-}" ]; then cat "$work/screen.txt"; fi
