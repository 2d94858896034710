#!/usr/bin/env bash
# Builds the benchmarks with the default preset, runs them all, and prints a summary of the
# figures that docs/performance.md reports.
#
# usage: bench/run-all.sh   (about three minutes; the idle benchmarks alone wait 50 s)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target bytes_vs_ncurses latency startup timing idle window

bin=build/bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {
  local name=$1
  shift
  echo "== ${*/#$root\//}"
  "$@" | tee "$out/$name"
  echo
}
run bytes "$bin/bytes_vs_ncurses"
run latency "$bin/latency"
run startup "$bin/startup"
run timing "$bin/timing"
run idle "$bin/idle"
run window "$bin/window"

# One line per figure, taken from the tables above.
field() { awk -v key="$2" -v col="$3" 'index($0, key) == 1 { n = split(substr($0, length(key) + 1), f, " "); print f[col]; exit }' "$out/$1"; }
echo "== summary"
echo "machine:        $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
# The first rows of each sequence are the 16-colour ones.
echo "bytes:          key waits lurmeta $(field bytes 'key waits' 6) / estimate $(field bytes 'key waits' 5)" \
     "= $(field bytes 'key waits' 7) (with sync $(field bytes 'key waits' 9)), / ncurses $(field bytes 'key waits' 11)" \
     "= $(field bytes 'key waits' 12); every frame $(field bytes 'every frame' 6) / $(field bytes 'every frame' 5)" \
     "= $(field bytes 'every frame' 7) (with sync $(field bytes 'every frame' 9)), / ncurses" \
     "$(field bytes 'every frame' 11) = $(field bytes 'every frame' 12)"
echo "latency:        lurmeta median $(field latency 'lurmeta, all keys' 2) us, p99 $(field latency 'lurmeta, all keys' 3) us;" \
     "echo_raw median $(field latency 'echo_raw round trip' 2) us, p99 $(field latency 'echo_raw round trip' 3) us;" \
     "to the first byte $(field latency 'lurmeta, key to first byte' 2) / $(field latency 'echo_raw, key to first byte' 2) us"
echo "cpu per key:    $(grep '^CPU per key, microseconds' "$out/latency" | cut -d: -f2);" \
     "in batches:$(grep '^CPU per key against' "$out/latency" | cut -d: -f2)"
echo "start-up:       lurmeta first frame $(field startup 'lurmeta  ' 2) ms; one_frame $(field startup 'one_frame  ' 2) ms;" \
     "one_frame with SDL2 $(field startup 'one_frame linked with SDL2' 2) ms;" \
     "lurmeta / one_frame $(field startup 'lurmeta  ' 5)"
echo "timing:         DELAY error medians (us): 1 ms $(field timing 'DELAY(1)' 2), 10 ms $(field timing 'DELAY(10)' 2)," \
     "40 ms $(field timing 'DELAY(40)' 2), 100 ms $(field timing 'DELAY(100)' 2);" \
     "drift (us): opening $(field timing 'opening animation drift (960 ms)' 2)," \
     "right answer $(field timing 'right-answer figure drift (1200 ms)' 2)"
echo "idle (10 s):    cpu $(field idle 'small bank  ' 1) ms, wakeups $(field idle 'small bank  ' 3);" \
     "with a sound device (dummy): cpu $(field idle 'small bank, SDL_AUDIODRIVER=dummy' 1) ms," \
     "wakeups $(field idle 'small bank, SDL_AUDIODRIVER=dummy' 3)"
# The memory rows are the ones with a min-max range.
memory() { awk -v key="$1" 'index($0, key) == 1 && $4 ~ /^[0-9]+-[0-9]+$/ { print $3 }' "$out/idle"; }
echo "memory (HWM):   small bank $(memory 'small bank ') kB, 30,000-line bank $(memory 'big bank ') kB"
ratios() { awk -v key="$1" 'index($0, key) == 1 && $4 ~ /^[0-9]+-[0-9]+$/ { print $8 " x one_frame at the menu, " $9 " x SDL2'"'"'s share after tones" }' "$out/idle"; }
echo "memory ratios:  small bank $(ratios 'small bank ')"
echo "window:         first frame $(field window 'lurmeta --window' 1) ms; one_window $(field window 'one_window  ' 1) ms," \
     "with a renderer $(field window 'one_window --renderer' 1) ms; idle (10 s) cpu $(field window 'focused, cursor blinking' 1) ms," \
     "unfocused $(field window 'another window focused' 1) ms;" \
     "peak memory $(awk 'index($0, "lurmeta --window") == 1 { v = $3 } END { print v }' "$out/window") kB"
