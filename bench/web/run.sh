#!/bin/sh
# Builds the browser page and the empty page of its baseline with the preset web, and measures
# them in headless chromium (bench/web/measure.js). The npm packages are the page tests' own,
# installed by a test run of the default build (ctest -R web_page_build) or here.
# usage: bench/web/run.sh [RUNS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
./build.sh web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web --target empty_page >/dev/null
modules=build/tests/web
if [ ! -d "$modules/node_modules/playwright-core" ]; then
  mkdir -p "$modules"
  cp tests/web/package.json tests/web/package-lock.json "$modules/"
  (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)
fi
NODE_PATH="$root/$modules/node_modules" node bench/web/measure.js build-web/site build-web/bench-site "${1:-10}"
