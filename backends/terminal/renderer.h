// Turns the screen model into the bytes that bring a terminal from what it shows to the model:
// only the cells that changed, colour codes only where the pen changes, the shortest cursor moves,
// one string per frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace terminal {

using console::kRows;
using console::Screen;

// What a terminal can do beyond what every terminal does, from its terminfo entry.
struct TerminalCaps {
    bool repeat = false;             // REP (CSI n b) repeats the last character written ("rep")
    bool back_colour_erase = false;  // erased cells take the current background ("bce")
};

// Whether the terminal says that it shows 24-bit colour: COLORTERM is truecolor or 24bit.
bool truecolor_terminal();

class Renderer {
public:
    static constexpr int kCols = 80;  // terminal columns; a 40-column model cell takes two

    // truecolor: 24-bit colours from the VGA palette, else the 16 ANSI colours.
    explicit Renderer(bool truecolor, TerminalCaps caps = {});

    // The bytes of one frame; empty when the terminal already shows all of it. The cursor is shown
    // at the model's cursor when cursor_visible, and the terminal's bell rung bells times. The
    // bytes are the renderer's own, reused by the next frame.
    std::string_view frame(const Screen& screen, bool cursor_visible, int bells);

    // The next frame repaints everything and sets the pen and the cursor afresh (first frame,
    // after a resize, a size notice or a resume).
    void invalidate();

    // The terminal has said that it knows synchronized output (mode 2026): from now on a frame is
    // sent inside its brackets, so that a screen never shows half drawn, when it changes more than
    // one row or comes at a key read. An animation's frame within one row (a flashing line, a bar
    // growing) is sent bare: it cannot tear visibly, and the brackets would be most of its bytes.
    void set_synchronized_output(bool on) { synchronized_ = on; }

    // What the terminal's pen must be told to draw in attr, coming from pen (-1: unknown).
    std::string sgr(int pen, uint8_t attr) const;

private:
    // A terminal cell: the code page byte of its glyph and its attribute. A blank keeps only its
    // background, so that cells that look the same compare equal.
    struct Cell {
        uint8_t ch = 0, attr = 0;
        bool operator==(const Cell& o) const { return (ch == o.ch) & (attr == o.attr); }  // both bytes at once
    };
    static_assert(sizeof(Cell) == 2);  // a row compares as its bytes
    using Row = std::array<Cell, kCols>;
    using Frame = std::array<Row, kRows>;
    using Cells = std::array<bool, kCols>;  // some cells of a row: cell c (0-based) is one of them
    // Where the terminal's cursor and pen stand while a frame is built (col or row 0: not known;
    // attr -1: not known).
    struct Pen {
        int attr = -1, col = 0, row = 0;
    };

    // A changed row, the shortest of: its changes alone, or (where the terminal erases in colour)
    // the row erased in one of its backgrounds and the other cells written.
    void encode_row(int row, const Row& want, const Row* shown, Pen& p, std::string& out);
    // The cells of todo, or those before the row's tail of blanks and the tail erased (CSI K),
    // whichever is shorter. A way being weighed stops once out comes to limit bytes: it cannot win.
    void write_or_erase_tail(int row, const Row& want, const Cells& todo, std::size_t limit, Pen& p, std::string& out);
    // The cells of todo from column begin up to end (0-based), each written where the cursor stands.
    void write_cells(int row, const Row& want, const Cells& todo, int begin, int end, std::size_t limit, Pen& p,
                     std::string& out) const;
    void move(int col, int row, const Row& want, Pen& p, std::string& out) const;
    void set_pen(Cell cell, Pen& p, std::string& out) const;
    static bool pen_draws(int pen, Cell cell);
    static Frame terminal_cells(const Screen& s);

    bool truecolor_;
    TerminalCaps caps_;
    bool synchronized_ = false;
    std::array<std::string, 16> fg_params_, bg_params_;  // the SGR parameters of each colour
    bool valid_ = false;                                 // shown_ is what the terminal shows
    Frame shown_{};
    Pen pen_;
    int cursor_visible_ = -1;          // -1 unknown, 0 hidden, 1 shown
    std::string out_;                  // the frame, reused
    std::string best_, other_, tail_;  // ways of writing a row being weighed, reused
};

}  // namespace terminal
