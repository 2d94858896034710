#!/bin/sh
# Builds Lurmeta on Debian and runs the drill or the tests, or builds the browser page: first
# installs the Debian packages that are missing (with sudo when not run as root), then configures
# and builds with the CMake preset named by PRESET (default: default).
# Usage: ./build.sh build | run | test | web
set -eu
cd "$(dirname "$0")"
preset=${PRESET:-default}
case $preset in default) dir=build ;; *) dir=build-$preset ;; esac

packages="cmake ninja-build g++ pkg-config libsdl2-dev libvterm-dev libfribidi-dev
  libgtest-dev libgmock-dev libncurses-dev libpng-dev unifont locales
  libx11-dev xvfb openbox xdotool x11-xkb-utils desktop-file-utils"
missing=""
for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
# The browser page: emscripten builds it, terser minifies its scripts, chromium runs its tests
# through npm's playwright-core.
# Its authoring page needs Debian's FriBidi source, fetched by apt-get and unpacked by dpkg-dev's
# dpkg-source. Looked for by command, since a node.js from elsewhere may bring its own npm.
case ${1:-} in
  test | web)
    for tool in emcc:emscripten terser:terser chromium:chromium npm:npm dpkg-source:dpkg-dev; do
      command -v "${tool%%:*}" >/dev/null 2>&1 || missing="$missing ${tool#*:}"
    done ;;
esac
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  # shellcheck disable=SC2086 # one word a package
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi

if [ "${1:-}" = web ]; then
  # The page carries the bank that the default build compiles (the bank tool needs FriBidi, which
  # emscripten has not), then emscripten builds the page into build-web/site.
  cmake --preset default
  cmake --build --preset default --target lurmeta_bank
  cmake --preset web
  cmake --build --preset web
  echo "the page: build-web/site/index.html, and the authoring page beside it, author.html (open them, or serve the folder as it is)"
  exit 0
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
case ${1:-} in
  build) ;;
  run) cd "$dir/bank" && exec ../editions/native/lurmeta ;;
  test) exec ctest --preset "$preset" ;;
  *) echo "usage: $0 build | run | test | web" >&2; exit 2 ;;
esac
