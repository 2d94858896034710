// Turns the screen model into the bytes that bring a terminal from what it shows to the model:
// only changed cells, colour codes only where the attribute changes, one string per frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace console {

// What a terminal can do beyond what every terminal does, from its terminfo entry.
struct TerminalCaps {
    bool repeat = false;             // REP (CSI n b) repeats the last character written ("rep")
    bool back_colour_erase = false;  // erased cells take the current background ("bce")
};

class Renderer {
public:
    // truecolor: 24-bit colours from the VGA palette, else the 16 ANSI colours.
    explicit Renderer(bool truecolor, TerminalCaps caps = {});

    // The bytes of one frame; empty when the terminal already shows all of it. The cursor is shown
    // at the model's cursor when cursor_visible. The string is the renderer's own and is reused by
    // the next frame.
    const std::string& frame(const Screen& screen, bool cursor_visible, bool bell);

    // The next frame repaints everything and sets the pen and the cursor afresh (first frame,
    // after a resize, a size notice or a resume).
    void invalidate();

    // The terminal has said that it knows synchronized output (mode 2026): from now on a frame is
    // sent inside its brackets, so that a screen never shows half drawn, when it changes more than
    // one row or comes at a key read (at most one a key). An animation's frame within one row (a
    // flashing line, a bar growing) is sent bare: it cannot tear visibly, and such frames come
    // many a second, where the brackets would be a large part of the bytes.
    void set_synchronized_output(bool on) { synchronized_ = on; }

    // What the terminal's pen must be told to draw in attr, coming from pen (-1: unknown).
    std::string sgr(int pen, uint8_t attr) const;

    // A cell of the terminal: what it shows, as the code page byte of its glyph (0x00 is taken as
    // the blank it shows) and the attribute. A model cell of text mode 1 is two of them.
    struct TermCell {
        uint8_t ch = ' ';
        uint8_t attr = 0x07;
        bool operator==(const TermCell&) const = default;
    };
    static constexpr int kCols = 80;
    using Frame = std::array<TermCell, kRows * kCols>;

private:
    // Where the terminal's cursor and pen stand while a frame is built (col, row 0: not known).
    struct Pen {
        int attr = -1;
        int col = 0;
        int row = 0;
    };
    using Row = const TermCell*;  // the 80 cells of one row

    // The frame's parts: each changed row, then the cursor.
    void encode_row(int row, Pen& p, std::string& out);
    // An alternative being weighed stops once its string comes to limit bytes: it cannot win.
    void write_row(int row, Row base, Pen& p, std::string& out, std::size_t limit = std::string::npos);
    void place_cursor(const Screen& screen, bool cursor_visible, Pen& p, std::string& out);

    // The cells of a row from col up to (not including) end that differ from base, each written
    // where the cursor stands, in the pen it needs.
    void write_changes(int row, Row base, int col, int end, Pen& p, std::string& out,
                       std::size_t limit = std::string::npos) const;
    void write_cell(int row, int col, int end, Pen& p, std::string& out) const;
    void set_pen(const TermCell& cell, Pen& p, std::string& out) const;

    // The byte-saving tricks, each used where it is shorter.
    void move(int col, int row, Pen& p, std::string& out) const;
    int rewrite_cost(int col, int row, const Pen& p, int limit) const;
    int repeat_run(int row, int col, int end, std::string& out) const;
    bool erase_tail(int row, Row base, Pen& p, std::string& out, std::size_t limit);
    bool erase_row(int row, Row base, Pen& p, std::string& out);

    Row wanted(int row) const { return &want_[(row - 1) * kCols]; }
    Row shown(int row) const { return &shown_[(row - 1) * kCols]; }

    bool truecolor_;
    TerminalCaps caps_;
    bool synchronized_ = false;
    std::array<std::string, 16> fg_params_, bg_params_;  // the SGR parameters of each colour
    bool valid_ = false;  // shown_ is what the terminal shows
    Frame want_{}, shown_{};
    Pen pen_;
    int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
    std::string out_;          // the frame, reused
    std::string scratch_[5];   // alternatives being weighed, reused: a row's tail two ways, a row three ways
};

}  // namespace console
