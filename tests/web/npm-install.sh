#!/bin/sh
# Installs the page tests' npm packages (playwright-core, exactly as the lock file says) into
# NPM_DIR/node_modules, unless they are there already from the same lock file. Playwright drives
# Debian's chromium: it must not fetch a browser of its own.
# Usage: npm-install.sh NPM_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
npm_dir=$1
mkdir -p "$npm_dir"
if [ ! -f "$npm_dir/node_modules/.package-lock.json" ] || ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
