#!/usr/bin/env bash
# Remakes the screenshots in docs/: lurmeta in a real xterm window and in a window of its own on a
# virtual X display, driven by typed keys, on the shipped question bank (or the plain test bank when
# it is not built).
#
# usage: tools/screenshots.sh [BUILD_DIR]   (BUILD_DIR: build unless given)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath -m "${1:-build}")
docs=$root/docs

# What the screenshots need from Debian.
need=(xvfb xterm imagemagick xdotool fonts-dejavu-core)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build/editions/native/lurmeta" ] || [ ! -x "$build/bench/plain_bank" ]; then
  [ "$build" = "$root/build" ] || { echo "screenshots: build $build first" >&2; exit 1; }
  (cd "$root" && cmake --preset default && cmake --build --preset default --target lurmeta plain_bank)
fi

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -f "$build/bank/xr.dat" ] && [ -f "$build/bank/xr.ind" ]; then
  cp "$build/bank/xr.dat" "$build/bank/xr.ind" "$work/"
  echo "bank: the shipped one"
else
  "$build/bench/plain_bank" "$work"
  echo "bank: the plain test bank (the shipped one is not built)"
fi

# A virtual display on the first free number; Xvfb tells which through descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# An 80 x 25 xterm in the PC's VGA colours (xterm's colour n is ANSI colour n), with a font that
# has the Hebrew letters and the box-drawing characters.
vga=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
     555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
palette=()
for n in "${!vga[@]}"; do palette+=(-xrm "XTerm*color$n: #${vga[$n]}"); done
LC_ALL=C.UTF-8 xterm -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 14 -u8 -bg black -fg '#AAAAAA' \
  -bw 0 -b 0 -T lurmeta "${palette[@]}" \
  -e sh -c "cd '$work' && LURMETA_RECORD=0 exec '$build/editions/native/lurmeta'" &
xterm_pid=$!

window=
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name '^lurmeta$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshots: the xterm window did not come" >&2; exit 1; }
# No window manager runs: the keys go to the window under the pointer, and to the focus.
xdotool mousemove --window "$window" 20 20
xdotool windowfocus --sync "$window"

keys() { for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.3; done; }
shot() { import -window "$window" "$docs/screenshot-$1.png"; echo "docs/screenshot-$1.png"; }

sleep 2.5                 # the opening animation takes about a second
shot opening
keys x
sleep 0.5
shot menu
keys 1 Return a           # section A: question 1, answered, then its figure and the reveal
sleep 4
shot question-a
keys Escape 4 1 Return    # exam 1
for _ in $(seq 8); do keys a; sleep 3; keys Return; done
sleep 0.5
shot exam-result
keys Return Escape
wait "$xterm_pid" || true
xterm_pid=

# The window: lurmeta --window on the same display, at 640 x 400 (the display is too small for
# twice that): the menu in 80 columns, section A's title in 40. Each is the frame the window shows,
# as it writes it to LURMETA_WINDOW_DUMP, so that the cursor is in its shown phase.
(cd "$work" && LURMETA_WINDOW_DUMP="$work/frame.ppm" exec "$build/editions/native/lurmeta" --window) &
window_pid=$!
window=
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshots: the window did not come" >&2; exit 1; }
xdotool mousemove --window "$window" 20 20
xdotool windowfocus --sync "$window"
sleep 2.5                 # the opening animation
frame() { convert "$work/frame.ppm" "$docs/screenshot-$1.png"; echo "docs/screenshot-$1.png"; }
keys x
sleep 0.5
frame window-80
keys 1
sleep 0.5
frame window-40
kill "$window_pid"
wait "$window_pid" || true
window_pid=
