// Turns the screen model into the bytes that bring a terminal from what it shows to the model:
// only changed cells, colour codes only where the attribute changes, one string per frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace console {

class Renderer {
public:
    // truecolor: 24-bit colours from the VGA palette, else the 16 ANSI colours. repeat: the
    // terminal knows REP (CSI n b), which repeats the last character written.
    explicit Renderer(bool truecolor, bool repeat = false) : truecolor_(truecolor), repeat_(repeat) {}

    // The bytes of one frame, wrapped in synchronized-output brackets; empty when the terminal
    // already shows all of it. The cursor is shown at the model's cursor when cursor_visible.
    std::string frame(const Screen& screen, bool cursor_visible, bool bell);

    // The next frame repaints everything and sets the pen and the cursor afresh (first frame,
    // after a resize, a size notice or a resume).
    void invalidate();

    // What the terminal's pen must be told to draw in attr, coming from pen (-1: unknown).
    std::string sgr(int pen, uint8_t attr) const;

    // A cell of the terminal: what it shows, as the code page byte of its glyph (0x00 is taken as
    // the blank it shows) and the attribute. A model cell of text mode 1 is two of them.
    struct TermCell {
        uint8_t ch = ' ';
        uint8_t attr = 0x07;
    };
    static constexpr int kCols = 80;
    using Frame = std::array<TermCell, kRows * kCols>;

private:
    // Where the terminal's cursor and pen stand while a frame is built (0: not known).
    struct Pen {
        int pen = -1;
        int col = 0;
        int row = 0;
    };
    void encode_row(const Frame& want, const Frame& base, int row, Pen& p, std::string& out) const;
    std::string encode(const Frame& want, const Frame& base, Pen& p) const;
    void move(const Frame& want, int col, int row, Pen& p, std::string& out) const;

    bool truecolor_;
    bool repeat_;
    bool valid_ = false;           // shown_ is what the terminal shows
    Frame shown_{};
    Pen pen_;
    int cursor_visible_ = -1;      // -1 unknown, 0 hidden, 1 shown
};

}  // namespace console
