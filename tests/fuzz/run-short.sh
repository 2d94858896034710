#!/bin/sh
# Runs every fuzz target of a build for a short time each, starting from the generated seeds and
# the inputs kept under corpus/, and fails on any finding. The inputs that failed are kept under
# BUILD_DIR/fuzz-findings/<target>/.
# Usage: tests/fuzz/run-short.sh BUILD_DIR SECONDS
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The targets, where the build puts them, and their own options. fuzz_gift belongs to the bank
# tool and is run when it was built; the others must be there.
targets="tests/fuzz/fuzz_keys tests/fuzz/fuzz_readnum tests/fuzz/fuzz_bank tools/fuzz_gift"
options_for() {
  case $1 in
    fuzz_keys | fuzz_readnum) echo "-dict=$here/keys.dict" ;;
    fuzz_bank) echo "-max_len=8192" ;;
    *) echo "" ;;
  esac
}

"$build/tests/fuzz/fuzz_seeds" "$work/seeds"
# fuzz_gift starts from the shipped bank sources, one question (paragraph) per seed: whole files
# take too long per run to leave time for fuzzing.
mkdir -p "$work/seeds/fuzz_gift"
for gift in "$source_dir"/bank/*.gift; do
  awk -v out="$work/seeds/fuzz_gift/$(basename "$gift" .gift)" \
    'BEGIN { RS = "" } { f = out "-" NR; print > f; close(f) }' "$gift"
done

status=0
for path in $targets; do
  name=$(basename "$path")
  binary="$build/$path"
  if [ ! -x "$binary" ]; then
    if [ "$name" = fuzz_gift ]; then
      echo "$name: not built, skipped"
      continue
    fi
    echo "$name: missing from $build (configure with the fuzz preset)" >&2
    status=1
    continue
  fi
  corpus="$work/corpus/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  set -- "$corpus" "$work/seeds/$name"
  if [ -d "$here/corpus/$name" ]; then set -- "$@" "$here/corpus/$name"; fi
  log="$work/$name.log"
  # shellcheck disable=SC2046 # the options are words on purpose
  if (cd "$work" && "$binary" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/" $(options_for "$name") "$@") >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    echo "$name: no findings; $runs runs, $speed exec/s, $cov"
  else
    echo "$name: FINDING (inputs kept in $findings)"
    grep -m 20 -E "broken promise|ERROR|SUMMARY|Test unit written" "$log" || tail -n 20 "$log"
    status=1
  fi
done
exit $status
