#!/bin/sh
# Builds the browser page and the empty page of its baseline with the preset web, and measures
# them in headless chromium (bench/web/measure.js), and the authoring page (bench/web/author.js),
# with the page tests' npm packages.
# usage: bench/web/run.sh [RUNS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
./build.sh web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web --target empty_page >/dev/null
tests/web/npm-install.sh build-web/npm >/dev/null
NODE_PATH="$root/build-web/npm/node_modules" node bench/web/measure.js build-web/site build-web/bench-site "${1:-10}"
NODE_PATH="$root/build-web/npm/node_modules" node bench/web/author.js build-web/site
