// The PC text screen's write algorithm: control bytes, wrap at the last column, scroll at row 25.
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/codepage.h"

namespace console {

namespace {

// Every cell the same, eight cells at a time from one 16-byte pattern: the compiler stores it
// sixteen bytes at once (a fill cell by cell builds each store from parts).
template <std::size_t N>
void fill_cells(std::array<Cell, N>& cells, Cell c) {
    static_assert(N % 8 == 0 && sizeof(Cell) == 2);
    std::array<Cell, 8> eight;
    eight.fill(c);
    for (std::size_t i = 0; i < N; i += 8) std::memcpy(static_cast<void*>(&cells[i]), eight.data(), sizeof eight);
}

}  // namespace

void Screen::set_mode(int mode) {
    mode_ = mode;
    cols_ = mode == 1 ? 40 : 80;
    fill_cells(cells_, Cell{' ', 0x07});
    col_ = row_ = 1;
}

void Screen::clear() {
    fill_cells(cells_, Cell{' ', attr});
    col_ = row_ = 1;
}

void Screen::new_row() {
    if (row_ < kRows) {
        ++row_;
        return;
    }
    std::copy(cells_.begin() + kMaxCols, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kMaxCols, cells_.end(), Cell{' ', attr});
}

bool Screen::write(std::string_view bytes) {
    bool bell = false;
    for (std::size_t i = 0; i < bytes.size();) {
        auto is_control = [](char c) { return c == 7 || c == 8 || c == 10 || c == 13; };
        if (is_control(bytes[i])) {
            bell |= put(static_cast<uint8_t>(bytes[i++]));
            continue;
        }
        // A run of bytes that are all glyphs, as far as the row goes: cell after cell, and the
        // wrap (or the scroll) once at its end.
        const std::size_t n = std::min(bytes.size() - i, static_cast<std::size_t>(cols() - col_ + 1));
        const char* from = bytes.data() + i;
        const uint8_t a = attr;  // a local: the cells' stores cannot change it
        Cell* at = &cell(col_, row_);
        std::size_t k = 0;
        for (; k < n && !is_control(from[k]); ++k) at[k] = Cell{static_cast<uint8_t>(from[k]), a};
        i += k;
        col_ += static_cast<int>(k);
        if (col_ > cols()) {
            col_ = 1;
            new_row();
        }
    }
    return bell;
}

std::string Screen::text() const {
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= cols(); ++c) append_utf8(out, kGlyph[at(c, r).ch]);
        out += '\n';
    }
    return out;
}

std::string Screen::attrs() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= cols(); ++c) {
            out += kHex[at(c, r).attr >> 4];
            out += kHex[at(c, r).attr & 15];
        }
        out += '\n';
    }
    return out;
}

std::string Screen::dump() const {
    return "mode " + std::to_string(mode_) + ", cursor " + std::to_string(col_) + "," + std::to_string(row_) + "\n" +
           text() + attrs();
}

}  // namespace console
