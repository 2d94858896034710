#!/bin/sh
# Remakes docs/screenshot-web.png: the browser page as ./build.sh web builds it, in headless
# chromium, at a section A question answered wrongly with its reveal.
# usage: tools/screenshot-web.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./build.sh web >/dev/null
tests/web/npm-install.sh build-web/npm >/dev/null
NODE_PATH="$root/build-web/npm/node_modules" node tools/screenshot-web.js build-web/site build/bank docs/screenshot-web.png
echo "docs/screenshot-web.png"
