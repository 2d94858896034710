// The bytes of lurmeta's first screens on a pseudo-terminal: the opening screen, the menu redrawn
// after a key that changes nothing, and the menu drawn over section A's title screen, each
// checked against its golden screen. (How soon the first frame comes is bench/startup's.)
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/screen_check.h"
#include "tests/support/fixture_bank.h"

namespace {

using namespace e2e;

constexpr std::string_view kFrameStart = "\x1b[?2026h", kFrameEnd = "\x1b[?2026l";
constexpr int kQuietMs = 1000;  // a redraw that sends nothing is taken as such after this

Options in_dir(const std::string& dir) {
    Options o;
    o.dir = dir;
    return o;
}

// Waits until golden screen name stands on the terminal and its frame has ended.
bool shown(PtyTerminal& t, const GoldenScreen& g) {
    auto done =
        t.wait_for("the screen", [&] { return t.output().ends_with(kFrameEnd) && differences(t, g, {}).empty(); });
    if (!done) std::cerr << done.message() << "\n";
    return done;
}

// The bytes from mark to the end of the first frame sent after it; 0 when none comes.
std::size_t next_frame(PtyTerminal& t, std::size_t mark) {
    bool sent = t.wait_for(
        "a frame", [&] { return t.output().find(kFrameEnd, mark) != std::string::npos; }, kQuietMs);
    return sent ? t.output().find(kFrameEnd, mark) + kFrameEnd.size() - mark : 0;
}

std::size_t count(std::string_view bytes, std::string_view what) {
    std::size_t n = 0;
    for (auto at = bytes.find(what); at != std::string_view::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

int main() {
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    const GoldenScreen opening = load_golden("opening"), menu = load_golden("menu"), title_a = load_golden("title-a");

    {
        PtyTerminal t(LURMETA_BIN, in_dir(dir));
        if (!shown(t, opening)) return 1;
        std::size_t opening_bytes = t.output().size();
        std::printf("(a) opening screen, start to waiting for a key: %zu bytes in %zu frames\n", opening_bytes,
                    count(t.output(), kFrameStart));

        t.type("x");
        if (!shown(t, menu)) return 1;
        std::size_t mark = t.output().size();
        t.type("x");
        std::size_t redraw = next_frame(t, mark);
        std::printf("(b) menu redrawn after a letter key: %zu bytes%s\n", redraw,
                    redraw ? "" : " (the screen did not change, so nothing was sent)");

        t.type("1");
        if (!shown(t, title_a)) return 1;
        mark = t.output().size();
        t.type("\x1b");  // ends the section at its title screen: the menu is drawn over it
        if (!shown(t, menu)) return 1;
        std::printf("    menu drawn over section A's title screen: %zu bytes\n", t.output().size() - mark);
        t.type("\x1b");
        if (!t.wait_exit()) return 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
