// Golden screens read from their files and compared cell by cell with libvterm's screen.
#include "tests/e2e/screen_check.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/codepage.h"
#include "console/colours.h"

#ifndef LURMETA_GOLDEN_DIR
#error "LURMETA_GOLDEN_DIR must name the golden screens' directory"
#endif

namespace e2e {
namespace {

// Each decoded character becomes one element, so a golden row can be indexed by cell. The loop has
// no step of its own and relies on next_utf8 to move pos on, also when it returns false; such
// bytes add no cell.
std::u32string decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        if (console::next_utf8(utf8, pos, cp)) out += cp;
    }
    return out;
}

std::string utf8(char32_t c) {
    std::string s;
    console::append_utf8(s, c);
    return s;
}

}  // namespace

// Throws instead of returning a partial screen: differences indexes the rows and cells without
// checking their sizes.
GoldenScreen load_golden(const std::string& name) {
    std::string path = std::string(LURMETA_GOLDEN_DIR) + "/" + name + ".txt";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no golden screen " + path);
    GoldenScreen g;
    std::string line;
    std::getline(in, line);
    if (std::sscanf(line.c_str(), "mode %d, cursor %d,%d", &g.mode, &g.cursor_col, &g.cursor_row) != 3)
        throw std::runtime_error(path + ": no mode and cursor line");
    // The count is tested before getline, so the loop stops after row 25 without consuming the
    // first attribute line.
    for (int r = 0; r < 25 && std::getline(in, line); ++r) g.glyphs.push_back(decode(line));
    for (int r = 0; r < 25 && std::getline(in, line); ++r) {
        std::vector<uint8_t> row;
        // Two hex digits make one cell: "1E07" gives 0x1E and 0x07. Writing the bound as k + 1
        // keeps an empty line from wrapping below zero; stoi throws when a pair does not start
        // with a hex digit.
        for (std::size_t k = 0; k + 1 < line.size(); k += 2)
            row.push_back(static_cast<uint8_t>(std::stoi(line.substr(k, 2), nullptr, 16)));
        g.attrs.push_back(row);
    }
    // A file that ended early leaves fewer rows, so each row's existence is tested before its
    // length is read.
    for (int r = 0; r < 25; ++r)
        if (r >= static_cast<int>(g.glyphs.size()) || static_cast<int>(g.glyphs[r].size()) != g.cols() ||
            r >= static_cast<int>(g.attrs.size()) || static_cast<int>(g.attrs[r].size()) != g.cols())
            throw std::runtime_error(path + ": row " + std::to_string(r + 1) + " is not " + std::to_string(g.cols()) +
                                     " cells");
    return g;
}

Colour pc_foreground(int n, bool truecolor) {
    const console::PcColour& k = console::kColours[n];
    if (truecolor) return Colour::rgb(k.r, k.g, k.b);
    // The table's ansi value is used for both halves of the palette: with ansi 1, a dark colour
    // gives index 1 and a bright one (n from 8) gives 9.
    return Colour::indexed(n < 8 ? k.ansi : 8 + k.ansi);
}

Colour pc_background(int n, bool truecolor) {
    // Only the low three bits choose a background, so 12 is looked up as 4.
    const console::PcColour& k = console::kColours[n & 7];
    if (truecolor) return Colour::rgb(k.r, k.g, k.b);
    return Colour::indexed(k.ansi);
}

// The rows in how must lie within 1 to 25, since they index the golden rows directly.
std::vector<std::string> differences(const PtyTerminal& t, const GoldenScreen& g, const Compare& how) {
    std::vector<std::string> out;
    int width = g.mode == 1 ? 2 : 1;
    auto say = [&](int col, int row, const std::string& what, const std::string& got, const std::string& want) {
        if (got != want)
            out.push_back("cell " + std::to_string(col) + "," + std::to_string(row) + ": " + what + " " + got +
                          ", want " + want);
    };
    for (int row = how.first_row; row <= how.last_row; ++row) {
        for (int c = 1; c <= g.cols(); ++c) {
            char32_t want = g.glyphs[row - 1][c - 1];
            uint8_t attr = g.attrs[row - 1][c - 1];
            for (int half = 0; half < width; ++half) {
                // In mode 1, model cell 3 covers terminal columns 5 and 6; in other modes the
                // column is c itself.
                int col = width * (c - 1) + 1 + half;
                char32_t shown = half ? U' ' : want;  // the second half of a wide cell is a blank
                say(col, row, "glyph", "'" + utf8(t.glyph(col, row)) + "'", "'" + utf8(shown) + "'");
                // Bit 7 of the attribute is blink, not a bright background: 0x9E means background
                // 1, foreground 14, blinking.
                say(col, row, "background", t.bg(col, row).describe(),
                    pc_background((attr >> 4) & 7, how.truecolor).describe());
                // A blank has no ink, so its foreground and blink cannot be seen and may differ
                // freely.
                if (shown == U' ') continue;
                say(col, row, "foreground", t.fg(col, row).describe(),
                    pc_foreground(attr & 0x0F, how.truecolor).describe());
                say(col, row, "blink", t.blink(col, row) ? "on" : "off", attr & 0x80 ? "on" : "off");
            }
        }
    }
    if (how.cursor) {
        auto [col, row] = t.cursor();
        // The cursor belongs on the left half of a wide cell: model column 10 is terminal column
        // 19.
        int want_col = width * (g.cursor_col - 1) + 1;
        if (col != want_col || row != g.cursor_row || !t.cursor_visible() ||
            t.cursor_shape() != VTERM_PROP_CURSORSHAPE_UNDERLINE)
            out.push_back("cursor at " + std::to_string(col) + "," + std::to_string(row) +
                          (t.cursor_visible() ? " shown" : " hidden") + " in shape " +
                          std::to_string(t.cursor_shape()) + ", want an underline shown at " +
                          std::to_string(want_col) + "," + std::to_string(g.cursor_row));
    }
    return out;
}

// No differences give an empty string, which the tests compare with ""; 25 give 20 lines and "...
// and 5 more".
std::string first_differences(const std::vector<std::string>& diffs) {
    constexpr std::size_t kShown = 20;  // enough to see the pattern of a fault
    std::ostringstream out;
    for (std::size_t k = 0; k < diffs.size() && k < kShown; ++k) out << diffs[k] << "\n";
    if (diffs.size() > kShown) out << "... and " << diffs.size() - kShown << " more\n";
    return out.str();
}

}  // namespace e2e
