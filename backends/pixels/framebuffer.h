// The screen model as pixels: 80 x 25 cells of 8 x 16 in a 640 x 400 RGBA image, drawn from the
// bitmap font in the exact VGA colours. In text mode 1 every glyph is drawn twice as wide, so the
// 40 columns fill the same image. Only the cells that changed since the last drawing are drawn
// again. Shared by the window and the browser page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace pixels {

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kWidth = console::kMaxCols * kCellWidth;  // 640
inline constexpr int kHeight = console::kRows * kCellHeight;   // 400

// A rectangle of pixels; empty when nothing is in it.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    void add(const Rect& r);  // grows to hold r too
};

// A pixel as four bytes in memory, red, green, blue and alpha: the order of a canvas's ImageData
// and of SDL's RGBA32 format.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
Rgba colour(int pc_colour);  // one of the 16 PC colours, opaque

class Framebuffer {
public:
    Framebuffer();

    // Brings the image up to the screen: the cells that differ from the last drawing, and the
    // cursor cell. The PC underline cursor (the cell's two bottom rows in its foreground colour)
    // stands at the model's cursor while cursor_shown and blink_on; characters with the blink
    // bit show only while blink_on. Returns the rectangle that holds every pixel changed.
    Rect draw(const console::Screen& screen, bool cursor_shown, bool blink_on);

    // The next drawing draws every cell.
    void invalidate() { valid_ = false; }

    const std::vector<Rgba>& pixels() const { return pixels_; }  // kWidth a row, kHeight rows
    const Rgba& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }

private:
    // What one model cell was last drawn as.
    struct Drawn {
        console::Cell cell;
        bool cursor = false;
        bool hidden = false;  // a blinking character in its off phase
        bool operator==(const Drawn&) const = default;
    };
    void draw_cell(int col, int row, int cols, const Drawn& d);

    std::vector<Rgba> pixels_;
    std::array<Drawn, console::kRows * console::kMaxCols> drawn_{};
    int mode_ = 0;        // the text mode last drawn
    bool valid_ = false;  // drawn_ is what pixels_ shows
};

}  // namespace pixels
