#!/bin/sh
# Builds the browser page for its tests, incrementally: configures the web edition with
# emscripten's toolchain the first time, builds it on this build's compiled bank, and installs
# the tests' npm packages when the lock file changed.
# Usage: build-page.sh SOURCE_DIR WEB_BUILD_DIR BANK_DIR NPM_DIR [CMAKE_ARGUMENT...]
set -eu
src=$1 web=$2 bank=$3 npm_dir=$4
shift 4

# Debian's emscripten runs its JavaScript tools under node with Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

start_ms=$(($(date +%s%N) / 1000000))
if [ ! -f "$web/build.ninja" ]; then
  cmake -S "$src" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DLURMETA_BANK_DIR="$bank" "$@" >"$web.configure.log" 2>&1 || { cat "$web.configure.log"; exit 1; }
else
  # The arguments of an earlier run may differ: the cache takes them again (quickly).
  cmake "$web" "$@" >"$web.configure.log" 2>&1 || { cat "$web.configure.log"; exit 1; }
fi
cmake --build "$web" -j4

"$src/tests/web/npm-install.sh" "$npm_dir"
echo "the page and the test packages are ready in $(($(date +%s%N) / 1000000 - start_ms)) ms"
