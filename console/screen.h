// The screen model: 25 rows of PC text cells, the cursor and the current attribute. It is the truth
// of what the program shows; renderers only copy it to a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kMaxCols = 80;

// One character cell: a code page 862 byte and a PC attribute byte (bits 0-3 foreground, bits 4-6
// background, bit 7 blink).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    // Text mode 1 is 40 x 25, text mode 2 (and the 80 x 25 mode found at start, 3) is 80 x 25.
    int mode() const { return mode_; }
    int cols() const { return cols_; }

    // Sets the mode: blank cells in attribute 7, cursor home. The caller sets the attribute.
    void set_mode(int mode);
    void clear();  // every cell a blank in attr; cursor home
    // Moves the cursor; a position off the screen is ignored.
    void go_to(int col, int row) {
        if (col < 1 || col > cols() || row < 1 || row > kRows) return;
        col_ = col;
        row_ = row;
    }
    // Writes one byte at the cursor with the PC's rules for 7, 8, 10 and 13, wrap and scroll.
    // Returns true for a bell (7), which the caller may sound.
    bool put(uint8_t c) {
        switch (c) {
            case 7: return true;
            case 8: col_ = col_ > 1 ? col_ - 1 : 1; return false;
            case 13: col_ = 1; return false;
            case 10: new_row(); return false;
            default:
                cell(col_, row_) = Cell{c, attr};
                if (++col_ > cols()) {
                    col_ = 1;
                    new_row();
                }
                return false;
        }
    }
    bool write(std::string_view bytes);  // put for each byte; true when one of them was a bell

    const Cell& at(int col, int row) const { return cells_[(row - 1) * kMaxCols + (col - 1)]; }
    int col() const { return col_; }
    int row() const { return row_; }

    uint8_t attr = 0x07;  // TEXTATTR: given to every character written and every cell cleared

    // The screen as text (UTF-8, one line per row) and as attributes (two hex digits per cell), for
    // golden-screen tests and for printing a screen.
    std::string text() const;
    std::string attrs() const;
    // Both under a line with the mode and the cursor: the golden screens' format, which the
    // browser page also gives its tests.
    std::string dump() const;

private:
    void new_row();
    Cell& cell(int col, int row) { return cells_[(row - 1) * kMaxCols + (col - 1)]; }

    int mode_ = 3;
    int cols_ = 80;  // of the mode: looked at by every move and every character written
    int col_ = 1;
    int row_ = 1;
    std::array<Cell, kRows * kMaxCols> cells_{};
};

}  // namespace console
