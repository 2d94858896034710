#!/bin/sh
# Builds FriBidi for the page with emscripten from Debian's own source package of the version that
# Debian 12 ships (the one the native bank tool links), so that the page reorders Hebrew exactly
# as lurmeta-bank does. The source comes through apt-get from a deb-src entry in a sources file of
# this build's own (the machine's apt settings are left alone); the result is kept in OUT_DIR and
# not built again.
# Usage: fribidi.sh OUT_DIR    (exit 0 with OUT_DIR/lib/libfribidi.a and OUT_DIR/include; 1 when
# the source cannot be fetched or built, said on standard error)
set -eu
out=$1
version=1.0.8-2.1
[ -f "$out/lib/libfribidi.a" ] && [ -f "$out/version" ] && [ "$(cat "$out/version")" = "$version" ] && exit 0
for tool in apt-get dpkg-source emconfigure emmake; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fribidi.sh: $tool is missing (apt-get, dpkg-dev, emscripten)" >&2; exit 1; }
done
work=$out/work
rm -rf "$out"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts"
# Signed by Debian's archive key, where its keyring lies apart from apt's own trusted keys.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
echo "deb-src ${signed}http://deb.debian.org/debian bookworm main" >"$work/sources.list"
apt() {
  apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts" \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root "$@"
}
cd "$work"
if ! apt update >apt.log 2>&1 || ! apt source --download-only "fribidi=$version" >>apt.log 2>&1; then
  echo "fribidi.sh: Debian's source of fribidi $version cannot be fetched:" >&2
  tail -3 apt.log >&2
  exit 1
fi
dpkg-source -x "fribidi_$version.dsc" src >dpkg-source.log 2>&1 || { cat dpkg-source.log >&2; exit 1; }
cd src
# Debian's emscripten runs its JavaScript tools under node with Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if ! emconfigure ./configure --host=wasm32 --disable-shared --enable-static --disable-docs >../configure.log 2>&1 ||
  ! emmake make -C lib >../make.log 2>&1; then
  echo "fribidi.sh: fribidi $version does not build with emscripten (see $work/configure.log, $work/make.log)" >&2
  exit 1
fi
mkdir -p "$out/lib" "$out/include"
cp lib/.libs/libfribidi.a "$out/lib/"
cp lib/*.h "$out/include/"
echo "$version" >"$out/version"
