#!/usr/bin/env bash
# Completes command lines with the installed-to-be bash completions against the built programs:
# options read from --help, the choices of an option, sources with file: paths, file arguments.
# Usage: completion_test.sh COMPLETION_DIR QUORVEL QUORVEL_SCAN QUORVEL_PATTERN
set -uo pipefail
completions=$(realpath "$1") quorvel=$(realpath "$2") quorvel_scan=$(realpath "$3")
quorvel_pattern=$(realpath "$4")
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "bash-completion is not installed: skipped"
  exit 77
fi
source /usr/share/bash-completion/bash_completion
source "$completions/quorvel"
source "$completions/quorvel-scan"
source "$completions/quorvel-pattern"
compopt() { :; }  # only works inside a real completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir recordings
touch pattern1.wav night.flac recordings/a.flac timeline.png picture.png

# Completes the line (the cursor at its end) and prints the candidates, one a line, sorted.
complete_line() {
  local function=$1 line=$2
  COMP_LINE=$line COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  # bash splits at = and : as readline does
  local split=() word
  for word in "${COMP_WORDS[@]}"; do
    while [[ $word =~ ^([^=:]*)([=:])(.*)$ ]]; do
      [ -n "${BASH_REMATCH[1]}" ] && split+=("${BASH_REMATCH[1]}")
      split+=("${BASH_REMATCH[2]}")
      word=${BASH_REMATCH[3]}
    done
    split+=("$word")
  done
  COMP_WORDS=("${split[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
# case: function, line, a candidate that must be offered, one that must not ("" for none)
while IFS='|' read -r function line wanted unwanted; do
  [ -n "$function" ] || continue
  got=$(complete_line "$function" "$line")
  if ! grep -qxF -- "$wanted" <<<"$got" || { [ -n "$unwanted" ] && grep -qxF -- "$unwanted" <<<"$got"; }; then
    echo "FAIL: '$line' offers: $(tr '\n' ' ' <<<"$got")(wanted '$wanted', not '$unwanted')"
    failed=1
  fi
done <<EOT
_quorvel|$quorvel --|--keys=|--pattern=
_quorvel|$quorvel --c|--cd=|--no-card
_quorvel|$quorvel --m|--mic=|
_quorvel|$quorvel --frontend=|headless|demo
_quorvel|$quorvel --clock=v|virtual|real
_quorvel|$quorvel --cd=|demo|none
_quorvel|$quorvel --output=|none|demo
_quorvel|$quorvel --cd=file:ni|night.flac|pattern1.wav
_quorvel|$quorvel --cd=file:rec|recordings/|
_quorvel|$quorvel --keys |night.flac|--keys=
_quorvel|$quorvel --sb-irq |10|3
_quorvel_scan|$quorvel_scan -|-p|--keys=
_quorvel_scan|$quorvel_scan --o|--output-dir=|
_quorvel_scan|$quorvel_scan -k |word64|csv
_quorvel_scan|$quorvel_scan --format=|jsonl|word64
_quorvel_scan|$quorvel_scan -p |pattern1.wav|night.flac
_quorvel_scan|$quorvel_scan --output-dir=|recordings|night.flac
_quorvel_scan|$quorvel_scan pattern1.wav |night.flac|-p
_quorvel_scan|$quorvel_scan --ca|--calibrate|--csv
_quorvel_scan|$quorvel_scan --calibrate --hits-from=|night.flac|--calibrate
_quorvel_scan|$quorvel_scan --calibrate --target-rate ||night.flac
_quorvel_scan|$quorvel_scan --pl|--plot=|
_quorvel_scan|$quorvel_scan --plot=|timeline.png|night.flac
_quorvel_pattern|$quorvel_pattern |make|pattern1.wav
_quorvel_pattern|$quorvel_pattern ch|check|make
_quorvel_pattern|$quorvel_pattern make --|--start=|--threshold=
_quorvel_pattern|$quorvel_pattern make night.flac -o |pattern1.wav|night.flac
_quorvel_pattern|$quorvel_pattern make |night.flac|make
_quorvel_pattern|$quorvel_pattern check |pattern1.wav|night.flac
_quorvel_pattern|$quorvel_pattern check pattern1.wav --plot=|picture.png|pattern1.wav
_quorvel_scan|$quorvel_scan --gain=|auto|night.flac
_quorvel_scan|$quorvel_scan --sp|--speed-tolerance=|
_quorvel_scan|$quorvel_scan --speed-tolerance ||pattern1.wav
EOT
exit $failed
