// The PC text screen's write algorithm: control bytes, wrap at the last column, scroll at row 25.
#include "console/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes that write does not show: bell, backspace, line feed and carriage return.
constexpr char kControls[] = {7, 8, 10, 13};
constexpr unsigned kControlBits = [] {
    unsigned bits = 0;
    for (char c : kControls) bits |= 1u << c;
    return bits;
}();
constexpr bool is_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 && ((1u << b) & kControlBits) != 0;
}

// Glyphs as cells in attribute a, from the first of n bytes up to the first control byte; returns
// how many were written. With SSE2 sixteen bytes at a time: none of them a control byte, they
// become sixteen cells in two stores.
std::size_t put_glyphs(Cell* at, const char* from, std::size_t n, uint8_t a) {
    std::size_t k = 0;
#if defined(__SSE2__)
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, attr) == 1);
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(a));
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        __m128i controls = _mm_setzero_si128();
        for (char c : kControls) controls = _mm_or_si128(controls, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
        if (_mm_movemask_epi8(controls) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), _mm_unpacklo_epi8(v, attrs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k + 8), _mm_unpackhi_epi8(v, attrs));
    }
#endif
    for (; k < n && !is_control(from[k]); ++k) at[k] = Cell{static_cast<uint8_t>(from[k]), a};
    return k;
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
        if (is_control(bytes[i])) {
            bell |= put(static_cast<uint8_t>(bytes[i++]));
            continue;
        }
        // A run of bytes that are all glyphs, as far as the row goes: cell after cell, and the
        // wrap (or the scroll) once at its end.
        const std::size_t n = std::min(bytes.size() - i, static_cast<std::size_t>(cols() - col_ + 1));
        const std::size_t k = put_glyphs(&cell(col_, row_), bytes.data() + i, n, attr);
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
