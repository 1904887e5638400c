#!/usr/bin/env bash
# scripts/scan-parallel on a few recordings with GNU parallel on this machine: its results
# equal one run's over the same list, and a second run writes nothing new.
set -euo pipefail
scan=$1
repository=$(cd "$(dirname "$0")/../.." && pwd)
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CACHE_HOME=$work/cache

# An unsigned 8-bit mono WAV at 6144 Hz holding COUNT bytes of noise.
noise_wav() {
  local count=$1
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  { printf 'RIFF'; le32 $((36 + count)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x01\x00'; le32 6144; le32 6144; printf '\x01\x00\x08\x00'
    printf 'data'; le32 "$count"; head -c "$count" /dev/urandom; } >"$2"
}
noise_wav 18432 pattern.wav
mkdir recordings
for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  noise_wav $((18432 * (n % 5 + 1) + n)) recordings/r$n.wav
done
# The pattern itself inside one of them, so that something is found.
cat pattern.wav >recordings/r21.wav
ls recordings/*.wav >list.txt

"$repository/scripts/scan-parallel" list.txt split pattern.wav -- -j 3
"$scan" --quiet --csv --jobs=2 --output-dir=whole --files-from=list.txt pattern.wav
diff -r split whole
[ "$(find split -name '*.csv' | wc -l)" -eq 21 ]
[ "$(find split -name '*.part*' | wc -l)" -eq 0 ]
# Done already: nothing is scanned or written again, so a marker put in a result stays; a
# result removed is made again.
echo done >split/recordings/r1.wav.csv
rm split/recordings/r2.wav.csv
QUORVEL_SCAN=$scan "$repository/scripts/scan-parallel" list.txt split pattern.wav
[ "$(cat split/recordings/r1.wav.csv)" = done ]
cmp split/recordings/r2.wav.csv whole/recordings/r2.wav.csv
echo "scan-parallel: 21 recordings, results equal one run's"
