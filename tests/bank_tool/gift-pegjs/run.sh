#!/bin/sh
# Reads lurmeta-bank's dumps with gift-pegjs, an independent GIFT parser from the npm registry:
# the shipped bank's, that of a mixed fixture and that of Moodle's own exports, every question
# compared with what lurmeta-bank itself reads from the same dump.
#   run.sh LURMETA-BANK SHIPPED-BANK-DIR MIXED-FIXTURE WORK-DIR [MOODLE-EXPORT...]
# The parser is installed into WORK-DIR with npm ci; when npm cannot fetch it, the test is skipped
# (exit 77), not failed.
set -eu
tool=$1 shipped=$2 mixed=$3 work=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/compare.js" "$work/"
cd "$work"
if ! node -e 'process.exit(require("./node_modules/gift-pegjs/package.json").version === "1.0.2" ? 0 : 1)' 2>/dev/null; then
  if ! npm ci --no-audit --no-fund --prefer-offline >npm.log 2>&1; then
    echo "SKIP: npm cannot install gift-pegjs from the registry (see $work/npm.log)"
    exit 77
  fi
fi

# The shipped bank.
"$tool" dump "$shipped" -o shipped.gift
"$tool" json shipped.gift >shipped.json
node compare.js shipped.gift shipped.json

# The mixed fixture: its three questions of each section, plain ones for the rest.
plain() {  # section, count
  printf '$CATEGORY: %s\n\n' "$1"
  i=0
  while [ "$i" -lt "$2" ]; do
    if [ "$1" = A ]; then echo '::F:: Plain {=one#. ~two ~three ~four} text.'; else echo '::F:: Plain {=one ~two ~three ~four}'; fi
    echo
    i=$((i + 1))
  done
}
{ plain A 27; plain B 57; plain C 27; } >rest.gift
rm -rf mixed-bank
mkdir mixed-bank
# Sections span the two files: each section's first three questions come from the fixture.
"$tool" build "$mixed" rest.gift -o mixed-bank >/dev/null
"$tool" dump mixed-bank -o mixed.gift
"$tool" json mixed.gift >mixed.json
node compare.js mixed.gift mixed.json

# Moodle's exports, their questions in the places their titles name, the rest the shipped bank's.
if [ $# -gt 0 ]; then
  rm -rf moodle-bank
  "$tool" build "$@" --base "$shipped" -o moodle-bank >/dev/null 2>moodle.log || { cat moodle.log; exit 1; }
  "$tool" dump moodle-bank -o moodle.gift
  "$tool" json moodle.gift >moodle.json
  node compare.js moodle.gift moodle.json
fi
