#!/bin/sh
# Builds Lurmeta on Debian and runs the drill or the tests: first installs the Debian packages
# that are missing (with sudo when not run as root), then configures and builds with the CMake
# preset named by PRESET (default: default).
# Usage: ./build.sh run | test
set -eu
cd "$(dirname "$0")"
preset=${PRESET:-default}
case $preset in default) dir=build ;; *) dir=build-$preset ;; esac

packages="cmake ninja-build g++ pkg-config libsdl2-dev libvterm-dev libfribidi-dev
  libgtest-dev libgmock-dev libncurses-dev libpng-dev unifont locales nodejs npm"
missing=""
for p in $packages; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  # shellcheck disable=SC2086 # one word a package
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi

cmake --preset "$preset"
cmake --build --preset "$preset"
case ${1:-} in
  run) cd "$dir/bank" && exec ../editions/native/lurmeta ;;
  test) exec ctest --preset "$preset" ;;
  *) echo "usage: $0 run | test" >&2; exit 2 ;;
esac
