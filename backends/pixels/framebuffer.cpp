// Cells to pixels, a cell at a time.
#include "backends/pixels/framebuffer.h"

#include <algorithm>

#include "backends/pixels/font.h"
#include "console/colours.h"

namespace pixels {

void Rect::add(const Rect& r) {
    // An empty r is skipped, since its origin would otherwise stretch the union towards it.
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    // The far edges are taken before x and y move, as w and h count from the old origin: x 8, w 8
    // joined with x 24, w 8 gives right 32, then w 24.
    int right = std::max(x + w, r.x + r.w), bottom = std::max(y + h, r.y + r.h);
    x = std::min(x, r.x);
    y = std::min(y, r.y);
    w = right - x;
    h = bottom - y;
}

Rgba colour(int pc_colour) {
    const console::PcColour& c = console::kColours[pc_colour & 15];
    return {c.r, c.g, c.b, 0xFF};
}

Framebuffer::Framebuffer() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, colour(0)) {}

void Framebuffer::draw_cell(int col, int row, int cols, const Drawn& d) {
    const int scale = console::kMaxCols / cols;  // 2 in text mode 1: each glyph twice as wide
    const Glyph& glyph = kFont[d.cell.ch];
    // Bit 7 is blink, which leaves the background three bits: 0x9E is colour 14 on colour 1,
    // blinking.
    const Rgba fg = colour(d.cell.attr & 0x0F), bg = colour((d.cell.attr >> 4) & 0x07);
    // Columns and rows count from 1: column 3 of 40 starts at pixel 2 * 8 * 2 = 32.
    const int x0 = (col - 1) * kCellWidth * scale, y0 = (row - 1) * kCellHeight;
    for (int y = 0; y < kCellHeight; ++y) {
        const bool underline = d.cursor && y >= kCellHeight - 2;
        uint8_t bits = d.hidden ? 0 : glyph[y];
        Rgba* out = &pixels_[static_cast<std::size_t>(y0 + y) * kWidth + x0];
        for (int x = 0; x < kCellWidth; ++x) {
            const Rgba p = underline || (bits & (0x80 >> x)) ? fg : bg;
            for (int k = 0; k < scale; ++k) *out++ = p;
        }
    }
}

Rect Framebuffer::draw(const console::Screen& screen, bool cursor_shown, bool blink_on) {
    const int cols = screen.cols();
    // An equal cell may cover other pixels in another mode, so the old records cannot be compared.
    if (screen.mode() != mode_) valid_ = false;
    mode_ = screen.mode();
    const int cell_w = kCellWidth * (console::kMaxCols / cols);
    Rect changed;
    for (int row = 1; row <= console::kRows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            const console::Cell& cell = screen.at(col, row);
            Drawn d{cell, cursor_shown && blink_on && col == screen.col() && row == screen.row(),
                    (cell.attr & 0x80) && !blink_on};
            Drawn& was = drawn_[(row - 1) * console::kMaxCols + (col - 1)];
            // The cursor flag is compared too, so a cell the cursor has left differs from its
            // record and is redrawn without the underline.
            if (valid_ && d == was) continue;
            was = d;
            draw_cell(col, row, cols, d);
            changed.add({(col - 1) * cell_w, (row - 1) * kCellHeight, cell_w, kCellHeight});
        }
    }
    valid_ = true;
    return changed;
}

}  // namespace pixels
