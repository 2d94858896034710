#!/usr/bin/env bash
# Counts the system calls that the drill makes on its bank files (strace, each call that names
# xr.dat or xr.ind): the opening check alone, every question of the shipped bank shown and
# revealed, and one question of 250 lines. Not a test.
#
# usage: bench/bank_reads.sh   (needs strace and the default preset's build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target bank_walk lurmeta_bank >/dev/null

walk=build/bench/bank_walk
shipped=build/bank
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$walk" --long "$tmp"

# count LABEL ARGS...: the calls on the bank files, by name, and their total.
count() {
  local label=$1
  shift
  strace -y -qq -o "$tmp/trace" "$walk" "$@" >/dev/null
  printf '%-44s' "$label"
  grep -E 'xr\.(dat|ind)' "$tmp/trace" | sed -E 's/\(.*//' | sort | uniq -c |
    awk '{ printf " %s %d,", $2, $1; total += $1 } END { printf "  total %d\n", total }'
}

count "opening check (shipped bank)" "$shipped" 0 0
count "questions 1 to 120 (shipped bank)" "$shipped" 1 120
count "opening + question 31 of 250 lines" "$tmp" 31 31
