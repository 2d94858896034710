// The scenario tests' golden screens, compared with what a terminal shows of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

namespace e2e {

// A golden screen file: the model's mode and cursor, 25 rows of glyphs and their attributes.
struct GoldenScreen {
    int mode = 2;
    int cursor_col = 1, cursor_row = 1;
    std::vector<std::u32string> glyphs;       // 25 rows of cols() cells
    std::vector<std::vector<uint8_t>> attrs;  // 25 rows of cols() PC attribute bytes
    int cols() const { return mode == 1 ? 40 : 80; }
};

// Reads tests/golden/<name>.txt.
GoldenScreen load_golden(const std::string& name);

// What libvterm must report for PC colour n as a foreground or a background: the VGA palette
// in 24-bit mode, else the 16 ANSI colours (SGR 90-97 come back as indexes 8-15).
Colour pc_foreground(int n, bool truecolor);
Colour pc_background(int n, bool truecolor);

struct Compare {
    bool truecolor = false;
    bool cursor = true;                // the cursor shown at the golden position, as an underline
    int first_row = 1, last_row = 25;  // the rows compared
};

// Every way the terminal differs from the golden screen: the glyph of every cell, the foreground
// and blink of every cell that is not blank, the background of every cell. A 40-column model cell
// stands on terminal columns 2c-1 and 2c: its glyph, then a blank in the same colours.
std::vector<std::string> differences(const PtyTerminal& t, const GoldenScreen& g, const Compare& how);

// The first differences, one a line, for a failure message.
std::string first_differences(const std::vector<std::string>& diffs);

}  // namespace e2e
