// The frame encoder: a diff of the wanted terminal cells against the shown ones, with the cheapest
// cursor moves, repeated characters, and erased row tails and rows where the terminal erases in
// colour. A repaint overwrites the rows in place and never clears the screen, which terminals such
// as tmux and VTE would push into the user's scrollback.
#include "backends/terminal/renderer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/codepage.h"
#include "console/colours.h"

namespace console {
namespace {

using TermCell = Renderer::TermCell;
using Frame = Renderer::Frame;
using Row = const TermCell*;
constexpr int kCols = Renderer::kCols;

// A row is compared four cells at a time as one 64-bit number, the first cell in its low bits.
static_assert(std::endian::native == std::endian::little);

constexpr TermCell make_cell(uint8_t ch, uint8_t attr) { return static_cast<TermCell>(ch | attr << 8); }
constexpr uint8_t glyph_of(TermCell t) { return static_cast<uint8_t>(t & 0xFF); }
constexpr uint8_t attr_of(TermCell t) { return static_cast<uint8_t>(t >> 8); }
constexpr bool is_blank(TermCell t) { return glyph_of(t) == ' '; }

// The most one row's bytes can come to (each of its 80 cells a move, a whole SGR in 24-bit colour,
// a glyph and a REP), with room to spare, and the most a frame's can.
constexpr std::size_t kRowBytes = 8192;
constexpr std::size_t kFrameBytes = kRows * kRowBytes + 256;

// The UTF-8 of each code page byte's glyph (all of them in the Basic Multilingual Plane).
struct Utf8 {
    char bytes[4];
    uint8_t size;
};
constexpr std::array<Utf8, 256> kUtf8 = [] {
    std::array<Utf8, 256> t{};
    for (int b = 0; b < 256; ++b) {
        char32_t cp = kGlyph[b];
        Utf8& u = t[b];
        if (cp < 0x80) {
            u = {{static_cast<char>(cp)}, 1};
        } else if (cp < 0x800) {
            u = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))}, 2};
        } else {
            u = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (cp & 0x3F))},
                 3};
        }
    }
    return t;
}();

// The row's loops write through a pointer of their own, which stays in a register: written through
// the buffer's end, each byte would make the compiler read the loop's state from memory again.
char* put_glyph(char* o, uint8_t ch) {
    std::memcpy(o, kUtf8[ch].bytes, 4);  // the buffer always has room for three more
    return o + kUtf8[ch].size;
}

// A blank shows only its background: the rest of its attribute is dropped here, so that cells
// that look the same compare equal and a blank whose foreground alone changed is not sent again.
// A model cell is laid out as a terminal cell (the byte, then the attribute), so that a row is
// converted eight cells at a time (with SSE2) or copied whole and mended in one simple loop.
static_assert(sizeof(Cell) == sizeof(TermCell) && offsetof(Cell, attr) == 1);

#if defined(__SSE2__)
__m128i load8(const void* cells) { return _mm_loadu_si128(static_cast<const __m128i*>(cells)); }
void store8(void* cells, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(cells), v); }

// Eight model cells as terminal cells: a glyph byte 0 is a blank, a blank keeps its background alone.
__m128i term_cells(__m128i v) {
    const __m128i glyph = _mm_set1_epi16(0x00FF), blank = _mm_set1_epi16(' ');
    const __m128i dropped = _mm_set1_epi16(static_cast<short>(0x8F00));  // a blank's foreground and blink
    v = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, glyph), _mm_setzero_si128()), blank));
    return _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, glyph), blank), dropped), v);
}

void terminal_cells(const Screen& s, Frame& f) {
    static_assert(kCols % 8 == 0 && 40 % 8 == 0);
    for (int r = 1; r <= kRows; ++r) {
        TermCell* row = &f[(r - 1) * kCols];
        const Cell* cells = &s.at(1, r);
        if (s.cols() == 40) {  // a 40-column cell is two terminal cells: the glyph, then a blank
            for (int c = 0; c < 40; c += 8) {
                __m128i model = load8(cells + c);
                __m128i second = _mm_or_si128(_mm_and_si128(model, _mm_set1_epi16(0x7000)), _mm_set1_epi16(' '));
                __m128i first = term_cells(model);
                store8(row + 2 * c, _mm_unpacklo_epi16(first, second));
                store8(row + 2 * c + 8, _mm_unpackhi_epi16(first, second));
            }
        } else {
            for (int c = 0; c < kCols; c += 8) store8(row + c, term_cells(load8(cells + c)));
        }
    }
}
#else
TermCell term_cell(TermCell c) {
    if (glyph_of(c) == 0) c |= ' ';
    return is_blank(c) ? c & 0x70FF : c;
}

void terminal_cells(const Screen& s, Frame& f) {
    for (int r = 1; r <= kRows; ++r) {
        TermCell* row = &f[(r - 1) * kCols];
        const Cell* cells = &s.at(1, r);
        if (s.cols() == 40) {  // a 40-column cell is two terminal cells: the glyph, then a blank
            std::array<TermCell, 40> model;
            std::memcpy(model.data(), cells, sizeof model);
            std::array<uint32_t, 40> pairs;
            for (int c = 0; c < 40; ++c) {
                uint32_t t = term_cell(model[c]);
                pairs[c] = t | (0x20u | (uint32_t{model[c]} & 0x7000u)) << 16;
            }
            std::memcpy(row, pairs.data(), sizeof pairs);
        } else {
            std::memcpy(row, cells, kCols * sizeof(TermCell));
            for (int c = 0; c < kCols; ++c) row[c] = term_cell(row[c]);
        }
    }
}

#endif

// A row that no cell of the terminal can equal (a terminal cell never holds 0x00), for a repaint
// without erasing.
constexpr std::array<TermCell, kCols> kUnknownRow{};

// Whether a pen (-1: not known) draws the cell as it is: a blank needs only its background.
bool pen_draws(int pen, TermCell t) {
    return pen >= 0 && (is_blank(t) ? (pen & 0x70) == attr_of(t) : pen == attr_of(t));
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

char* put_number(char* o, int n) {  // 0 to 999: a row, a column or a count
    if (n >= 100) *o++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *o++ = static_cast<char>('0' + n / 10 % 10);
    *o++ = static_cast<char>('0' + n % 10);
    return o;
}
void append_number(Bytes& out, int n) { out.set_end(put_number(out.end(), n)); }

char* put_csi(char* o, int n, char final) {  // CSI n final, n left out when it is 1
    *o++ = '\x1b';
    *o++ = '[';
    if (n != 1) o = put_number(o, n);
    *o++ = final;
    return o;
}
void append_csi(Bytes& out, int n, char final) { out.set_end(put_csi(out.end(), n, final)); }

// The ways to move the cursor, each with its size from where the cursor stands (kNoMove where
// it does not apply; a column or row of 0 is not known) and its bytes.
struct From {
    int col, row;
};
constexpr int kNoMove = 1000;
constexpr std::size_t kNoLimit = std::string::npos;
// Every cell of a row, as bits (the second word holds cells 64 to 79).
constexpr RowBits kEveryCell{{~uint64_t{0}, (uint64_t{1} << (kCols - 64)) - 1}};

int absolute_size(From, int col, int row) {  // CUP
    return col == 1 ? (row == 1 ? 3 : 3 + digits(row)) : 4 + digits(row) + digits(col);
}
void absolute(From, int col, int row, Bytes& out) {
    out.put("\x1b[");
    if (row != 1 || col != 1) append_number(out, row);
    if (col != 1) {
        out.put(';');
        append_number(out, col);
    }
    out.put('H');
}

int in_row_size(From f, int col, int row) {  // CHA: a column of the same row
    return f.row != row ? kNoMove : col == 1 ? 3 : 3 + digits(col);
}
void in_row(From, int col, int, Bytes& out) { append_csi(out, col, 'G'); }

int by_return_size(From f, int col, int row) {  // CR, then LF for each row down
    int down = row - f.row;
    return col != 1 || f.row == 0 || down < 0 || down > 4 ? kNoMove : 1 + down;
}
void by_return(From f, int, int row, Bytes& out) {
    out.put('\r');
    out.fill(static_cast<std::size_t>(row - f.row), '\n');
}

int down_size(From f, int col, int row) {  // LF alone keeps the column (output processing is off)
    int down = row - f.row;
    return f.col != col || f.row == 0 || down <= 0 || down > 4 ? kNoMove : down;
}
void down(From f, int, int row, Bytes& out) { out.fill(static_cast<std::size_t>(row - f.row), '\n'); }

int forward_size(From f, int col, int row) {  // CUF
    return f.row != row || f.col == 0 || col <= f.col ? kNoMove : col - f.col > 1 ? 3 + digits(col - f.col) : 3;
}
void forward(From f, int col, int, Bytes& out) { append_csi(out, col - f.col, 'C'); }

int back_size(From f, int col, int row) {  // BS, one column each
    int back = f.col - col;
    return f.row != row || f.col == 0 || back <= 0 || back > 3 ? kNoMove : back;
}
void back(From f, int col, int, Bytes& out) { out.fill(static_cast<std::size_t>(f.col - col), '\b'); }

enum class Way { kAbsolute, kInRow, kByReturn, kDown, kForward, kBack };

// The shortest way from where the cursor stands to (col, row) by a cursor move, and its size; of
// two ways of the same size, the first in the order of Way is taken.
std::pair<Way, int> shortest_way(From from, int col, int row) {
    std::pair<Way, int> best{Way::kAbsolute, absolute_size(from, col, row)};
    auto weigh = [&](Way way, int size) {
        if (size < best.second) best = {way, size};
    };
    weigh(Way::kInRow, in_row_size(from, col, row));
    weigh(Way::kByReturn, by_return_size(from, col, row));
    weigh(Way::kDown, down_size(from, col, row));
    weigh(Way::kForward, forward_size(from, col, row));
    weigh(Way::kBack, back_size(from, col, row));
    return best;
}

// Forward in the row, the most common move. Of the cursor moves only CUF and CHA can be the
// shortest there (CUP is longer than CHA, and the others go back, down or to the first column), and
// CUF is never the longer one, so CHA is taken only where it is shorter. Shorter still may be the
// cells in between written again, where the pen draws them all as they are.
[[gnu::always_inline]] inline char* forward_in_row(char* o, int pen, int from, int col, Row want) {
    const int gap = col - from;
    if (gap == 1) {  // most often: the one cell between again where it is shorter than CUF's three bytes
        const TermCell between = want[from - 1];
        if (pen_draws(pen, between) && kUtf8[glyph_of(between)].size < 3) return put_glyph(o, glyph_of(between));
        return put_csi(o, 1, 'C');
    }
    const From here{from, 1};  // in the row the cursor stands in, whichever it is
    const bool by_cuf = digits(gap) < digits(col);
    const int size = by_cuf ? forward_size(here, col, 1) : in_row_size(here, col, 1);
    if (pen >= 0 && gap < size) {  // a glyph is a byte at the least
        int bytes = 0;
        int c = from;
        for (; c < col && pen_draws(pen, want[c - 1]); ++c)
            if ((bytes += kUtf8[glyph_of(want[c - 1])].size) >= size) break;
        if (c == col) {
            for (c = from; c < col; ++c) o = put_glyph(o, glyph_of(want[c - 1]));
            return o;
        }
    }
    return by_cuf ? put_csi(o, gap, 'C') : put_csi(o, col, 'G');
}

}  // namespace

bool truecolor_terminal() {
    const char* ct = std::getenv("COLORTERM");
    return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
}

Bytes::Bytes(std::size_t capacity) : data_(std::make_unique_for_overwrite<char[]>(capacity)) {}

Renderer::Renderer(bool truecolor, TerminalCaps caps) : truecolor_(truecolor), caps_(caps), out_(kFrameBytes) {
    for (int c = 0; c < 16; ++c) {
        const PcColour& k = kColours[c];
        if (truecolor_) {
            std::string rgb = std::to_string(k.r) + ";" + std::to_string(k.g) + ";" + std::to_string(k.b);
            fg_params_[c] = "38;2;" + rgb;
            bg_params_[c] = "48;2;" + rgb;
        } else {
            fg_params_[c] = std::to_string((c < 8 ? 30 : 90) + k.ansi);
            bg_params_[c] = std::to_string(40 + k.ansi);
        }
    }
    for (Bytes& s : scratch_) s = Bytes(kRowBytes);
}

// Whatever was sent meanwhile (a notice, the restoration before a stop) may have changed the pen,
// the cursor and its visibility as well as the cells: nothing of them is taken as known.
void Renderer::invalidate() {
    valid_ = false;
    pen_ = Pen{};
    cursor_visible_ = -1;
}

// Sets the pen for cell, sending only the parts that differ; a blank needs only its background.
void Renderer::set_pen(TermCell cell, Pen& p, Bytes& out) const {
    if (!pen_draws(p.attr, cell)) p.attr = change_pen(cell, p.attr, out);
}

int Renderer::change_pen(TermCell cell, int pen, Bytes& out) const {
    bool blank = is_blank(cell);
    int want = attr_of(cell);
    out.put("\x1b[");
    if (pen < 0) {
        out.put("0;");
        out.put(fg_params_[want & 0x0F]);
        out.put(';');
        out.put(bg_params_[(want >> 4) & 0x07]);
        if (want & 0x80) out.put(";5");
        pen = want;
    } else {
        bool first = true;
        auto add = [&](std::string_view param) {
            if (!first) out.put(';');
            out.put(param);
            first = false;
        };
        if (!blank && (pen & 0x0F) != (want & 0x0F)) add(fg_params_[want & 0x0F]);
        if ((pen & 0x70) != (want & 0x70)) add(bg_params_[(want >> 4) & 0x07]);
        if (!blank && (pen & 0x80) != (want & 0x80)) add(want & 0x80 ? "5" : "25");
        pen = blank ? (pen & ~0x70) | want : want;
    }
    out.put('m');
    return pen;
}

std::string Renderer::sgr(int pen, uint8_t attr) const {
    Bytes out(64);
    Pen p{pen};
    set_pen(make_cell('x', attr), p, out);
    return std::string(out.view());
}

// Moves the cursor to (col, row) by the shortest way: an absolute position, a column in the same
// row, CR and LF, LF alone, forward, back, or writing the cells in between again.
void Renderer::move(int col, int row, Pen& p, Bytes& out) const {
    if (p.row == row && p.col == col) return;
    if (p.row == row && p.col != 0 && col > p.col)
        out.set_end(forward_in_row(out.end(), p.attr, p.col, col, wanted(row)));
    else
        move_elsewhere(col, row, p.col, p.row, out);
    p.col = col;
    p.row = row;
}

// Any other move: the shortest of the cursor moves (kept out of move, so that the common move
// forward does not pay for this one's registers).
void Renderer::move_elsewhere(int col, int row, int from_col, int from_row, Bytes& out) const {
    const From from{from_col, from_row};
    // The commonest, decided at once as shortest_way decides them: the first column of the row (CR,
    // one byte) or of the next one (CR and LF, or LF alone from the first column; a CUP there is
    // four bytes at the least).
    if (col == 1 && from_row != 0 && (row == from_row || row == from_row + 1)) {
        if (row == from_row || from_col != 1) out.put('\r');
        if (row != from_row) out.put('\n');
        return;
    }
    switch (shortest_way(from, col, row).first) {
        case Way::kAbsolute: absolute(from, col, row, out); break;
        case Way::kInRow: in_row(from, col, row, out); break;
        case Way::kByReturn: by_return(from, col, row, out); break;
        case Way::kDown: down(from, col, row, out); break;
        case Way::kForward: forward(from, col, row, out); break;
        case Way::kBack: back(from, col, row, out); break;
    }
}

// Each changed cell written where the cursor stands, in the pen it needs, and with REP (CSI n b,
// the last character again in the current pen) the cells after it that equal it, where that is
// shorter. The loop's state is its own (the pen, the cursor, the bytes' end), so that it stays in
// registers; the rare cursor moves and pen changes are written through the buffer.
void Renderer::write_changes(int row, const RowBits& todo_bits, int col, int end, Pen& p, Bytes& out,
                             std::size_t limit) const {
    const Row want = wanted(row);
    const RowBits todo = todo_bits, same = same_;
    const bool repeat = caps_.repeat;
    int pen = p.attr, at_col = p.col, at_row = p.row;
    char* o = out.end();
    const char* const start = o - out.size();
    for (int c = todo.next(col - 1) + 1; c < end && static_cast<std::size_t>(o - start) < limit;) {
        if (at_col != c || at_row != row) {
            if (at_row == row && at_col != 0 && c > at_col) {
                o = forward_in_row(o, pen, at_col, c, want);
            } else {
                out.set_end(o);
                move_elsewhere(c, row, at_col, at_row, out);
                o = out.end();
            }
            at_col = c;
            at_row = row;
        }
        // The run of changes from c on, one after another: the cursor moves on with each.
        const int run_end = std::min(end, c + todo.ones_from(c - 1));
        int k = c;
        do {
            const TermCell t = want[k - 1];
            if (!pen_draws(pen, t)) {
                out.set_end(o);
                pen = change_pen(t, pen, out);
                o = out.end();
                if (static_cast<std::size_t>(o - start) >= limit) break;  // given up: it cannot win
            }
            o = put_glyph(o, glyph_of(t));
            if (repeat && same.test(k - 1)) {
                const int n = std::min(same.ones_from(k - 1), end - k - 1);
                if (n > 0 && 3 + digits(n) < n * kUtf8[glyph_of(t)].size) {
                    *o++ = '\x1b';
                    *o++ = '[';
                    o = put_number(o, n);
                    *o++ = 'b';
                    k += n;
                }
            }
        } while (++k < run_end);
        if (k > kCols) {  // the row's last cell is written: past it the cursor's place is not known
            at_col = 0;
            break;
        }
        at_col = k;
        c = todo.next(k - 1) + 1;
    }
    out.set_end(o);
    p = {pen, at_col, at_row};
}

// An erase in the blank's background from (col, row) to the end of the row (CSI K) or of the whole
// row (CSI 2 K), into bytes, from the pen p: returns where the cursor and the pen are left.
[[gnu::always_inline]] inline Renderer::Pen Renderer::erase(int col, int row, TermCell blank, std::string_view how,
                                                            const Pen& p, Bytes& bytes) const {
    bytes.clear();
    Pen e = p;
    move(col, row, e, bytes);
    set_pen(blank, e, bytes);
    bytes.put(how);
    return e;
}

// The changes from col on written straight into out, or in their place the erase made beforehand
// (erased, which leaves the pen and cursor after_erase) where that is shorter: written, they are
// given up once they come to limit, or to more than erased.
[[gnu::always_inline]] inline void Renderer::written_or_erased(int row, const RowBits& todo, int col, Pen& p,
                                                              Bytes& out, std::size_t limit, const Bytes& erased,
                                                              const Pen& after_erase) const {
    const std::size_t mark = out.size();
    write_changes(row, todo, col, kCols + 1, p, out, std::min(limit, mark + erased.size() + 1));
    if (erased.size() < out.size() - mark) {
        out.shrink(mark);
        out.put(erased);
        p = after_erase;
    }
}

// EL: the row's tail of blanks in one background erased at once, where that is shorter than
// writing its changed cells. Writes the tail one way or the other; false when the row has no such
// tail with a change in it.
bool Renderer::erase_tail(int row, const RowBits& todo, Pen& p, Bytes& out, std::size_t limit) {
    Row want = wanted(row);
    const TermCell last = want[kCols - 1];
    if (!is_blank(last)) return false;
    int tail = last_run_;
    int change = todo.next(tail - 1) + 1;
    if (change > kCols) return false;

    write_changes(row, todo, 1, tail, p, out, limit);
    if (out.size() >= limit) return true;
    Bytes& erased = scratch_[0];
    const Pen e = erase(change, row, last, "\x1b[K", p, erased);
    written_or_erased(row, todo, change, p, out, limit, erased, e);
    return true;
}

// CSI 2 K: the whole row erased in one background, then only the cells that are not such a blank
// written (a tail of blanks in another background erased in its turn, where that pays). Used where it is shorter than the changes alone, and for every row of a repaint:
// besides the cells it sets the row's bidirectional flags afresh in VTE, which applies the
// terminal's reordering per row. Two backgrounds are weighed: the one that leaves the fewest runs
// to write (of those, the one most blanks have), and the pen's own, which costs no colour change.
bool Renderer::erase_row(int row, const RowBits& todo, Pen& p, Bytes& out) {
    int changed = todo.count();
    const EraseCounts& n = runs_;
    int fewest = -1;
    for (int bg = 0; bg < 8; ++bg)
        if (n.blanks[bg] && (fewest < 0 || n.runs[bg] < n.runs[fewest] ||
                             (n.runs[bg] == n.runs[fewest] && n.blanks[bg] > n.blanks[fewest])))
            fewest = bg;
    int pen_bg = p.attr >= 0 ? (p.attr >> 4) & 7 : 0;
    if (fewest < 0) {  // no blank at all: nothing to gain, but a repaint erases the row all the same
        if (valid_) return false;
        fewest = pen_bg;
    }
    if (!n.blanks[pen_bg]) pen_bg = fewest;

    Bytes& best = scratch_[1];
    Bytes& other = scratch_[2];
    best.clear();
    Pen best_pen;
    for (int bg : {fewest, pen_bg}) {
        if (!best.empty() && bg == fewest) continue;
        if (valid_ && kCols - n.blanks[bg] >= changed) continue;  // erasing cannot pay
        const RowBits& left = n.blanks[bg] ? n.left[bg] : kEveryCell;  // what the erase leaves to write
        const int first = left.next(0) + 1;
        const TermCell blank = make_cell(' ', static_cast<uint8_t>(bg << 4));
        Pen e = erase(first <= kCols ? first : 1, row, blank, "\x1b[2K", p, other);
        write_row(row, left, e, other, best.empty() ? kNoLimit : best.size());
        if (best.empty() || other.size() < best.size()) {
            best.swap(other);
            best_pen = e;
        }
    }
    if (best.empty()) return false;
    if (valid_) {  // the changes alone, straight into out: taken back if longer than best
        const std::size_t mark = out.size();
        Pen q = p;
        write_row(row, todo, q, out, mark + best.size() + 1);  // given up once longer than best
        if (out.size() - mark <= best.size()) {
            p = q;
            return true;
        }
        out.shrink(mark);
    }
    out.put(best);
    p = best_pen;
    return true;
}

// A row of blanks in one background, as erase_row and write_row would write it, without their
// counts and masks: the whole row erased; where the terminal shows something already, the changes
// alone, or the row erased from its first change on, where either is no longer.
void Renderer::blank_row(int row, const RowBits& todo, Pen& p, Bytes& out) {
    const TermCell blank = wanted(row)[0];
    const int change = todo.next(0) + 1;
    Bytes& erased = scratch_[0];
    if (valid_ && change == 1) {
        // Erased from its first cell, the row takes the same move and pen as erased whole and one
        // byte less: the whole row erased is never the shortest.
        const Pen e = erase(change, row, blank, "\x1b[K", p, erased);
        written_or_erased(row, todo, change, p, out, kNoLimit, erased, e);
        return;
    }
    Bytes& whole = scratch_[1];
    const Pen w = erase(1, row, blank, "\x1b[2K", p, whole);
    if (valid_) {
        const Pen e = erase(change, row, blank, "\x1b[K", p, erased);
        const std::size_t mark = out.size();
        Pen q = p;
        written_or_erased(row, todo, change, q, out, mark + whole.size() + 1, erased, e);
        if (out.size() - mark <= whole.size()) {
            p = q;
            return;
        }
        out.shrink(mark);
    }
    out.put(whole);
    p = w;
}

// A row's changes without erasing the whole row: its cells, and its tail erased where that pays.
void Renderer::write_row(int row, const RowBits& todo, Pen& p, Bytes& out, std::size_t limit) {
    if (caps_.back_colour_erase && erase_tail(row, todo, p, out, limit)) return;
    write_changes(row, todo, 1, kCols + 1, p, out, limit);
}

#if defined(__SSE2__)
// Sixteen cells at a time: two compares of eight, packed into sixteen bytes and their high bits.
template <class Compare>
RowBits cell_bits(Compare compare) {
    RowBits bits;
    static_assert(kCols % 16 == 0 && 64 % 16 == 0);
    for (int c = 0; c < kCols; c += 16) {
        auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(compare(c), compare(c + 8))));
        bits.word[c / 64] |= uint64_t{mask} << (c % 64);
    }
    return bits;
}

RowBits Renderer::differ(Row a, Row b) {
    RowBits same = cell_bits([&](int c) { return _mm_cmpeq_epi16(load8(a + c), load8(b + c)); });
    return {{~same.word[0], ~same.word[1] & kEveryCell.word[1]}};
}

RowBits Renderer::blanks(Row a) {
    const __m128i glyph = _mm_set1_epi16(0xFF), blank = _mm_set1_epi16(' ');
    return cell_bits([&](int c) { return _mm_cmpeq_epi16(_mm_and_si128(load8(a + c), glyph), blank); });
}

RowBits Renderer::same_cells(Row a, TermCell cell) {
    const __m128i v = _mm_set1_epi16(static_cast<short>(cell));
    return cell_bits([&](int c) { return _mm_cmpeq_epi16(load8(a + c), v); });
}
#else
// Eight flags of a byte each (0 or 1) as eight bits, the first in the lowest: a multiply gathers
// the bytes' low bits.
uint64_t pack8(const uint8_t* flags) {
    uint64_t bytes;
    std::memcpy(&bytes, flags, sizeof bytes);
    return (bytes * 0x0102040810204080) >> 56;
}

// A flag a byte for each cell, in a simple loop, then packed eight at a time into bits.
template <class Flag>
RowBits cell_bits(Flag flag) {
    std::array<uint8_t, kCols> flags;
    for (int c = 0; c < kCols; ++c) flags[c] = flag(c);
    RowBits bits;
    for (int c = 0; c < kCols; c += 8) bits.word[c / 64] |= pack8(&flags[c]) << (c % 64);
    return bits;
}

RowBits Renderer::differ(Row a, Row b) {
    return cell_bits([&](int c) { return a[c] != b[c]; });
}

RowBits Renderer::blanks(Row a) {
    return cell_bits([&](int c) { return is_blank(a[c]); });
}

RowBits Renderer::same_cells(Row a, TermCell cell) {
    return cell_bits([&](int c) { return a[c] == cell; });
}
#endif

// Notes the row's runs of equal cells: which cells equal the next one (for REP) and where the last
// run begins (the tail an erase may take).
void Renderer::note_same(Row want) {
    static_assert(kCols % 8 == 0 && kCols > 64 && kCols <= 128);
    // Which cells equal the next one: the row against itself a cell on, as bits. The cell after the
    // row's last is read too (from the next row, or the frame's spare cells) and its bit dropped.
    const RowBits differs = differ(want, want + 1);
    same_.word[0] = ~differs.word[0];
    same_.word[1] = ~differs.word[1] & ((uint64_t{1} << (kCols - 1 - 64)) - 1);
    // The last run: the cells before the last one that equal the next, counted down from it.
    constexpr int kHigh = kCols - 1 - 64;  // the bits of cells 64 to 78 in the second word
    int tail = std::countl_one(same_.word[1] << (64 - kHigh));
    if (tail == kHigh) tail += std::countl_one(same_.word[0]);
    last_run_ = kCols - tail;
}

// Notes, for each background, the row's blanks and the runs of other cells that erasing the row in
// it would leave to write.
void Renderer::note_blanks(Row want, RowBits blank_cells) {
    // The blanks of each background in turn, as bits, from the first blank not yet counted: their
    // count, and the runs of other cells between them (where a run of the others begins).
    RowBits left = blank_cells;
    runs_ = {};
    while (left.any()) {
        const int first = left.next(0);
        const TermCell blank = want[first];
        const RowBits in_bg = same_cells(want, blank);
        const uint64_t others[2] = {~in_bg.word[0], ~in_bg.word[1] & kEveryCell.word[1]};
        const uint64_t starts[2] = {others[0] & ~(others[0] << 1), others[1] & ~((others[1] << 1) | (others[0] >> 63))};
        const int bg = attr_of(blank) >> 4;
        runs_.blanks[bg] = in_bg.count();
        runs_.left[bg] = {{others[0], others[1]}};
        runs_.runs[bg] = bit_count(starts[0]) + bit_count(starts[1]);
        left.word[0] &= ~in_bg.word[0];
        left.word[1] &= ~in_bg.word[1];
    }
}

void Renderer::encode_row(int row, Pen& p, Bytes& out) {
    const RowBits& todo = todo_[row - 1];
    if (!todo.any()) return;
    Row want = wanted(row);
    note_same(want);
    if (caps_.back_colour_erase) {
        if (is_blank(want[0]) && last_run_ == 1) {  // every cell the same blank
            blank_row(row, todo, p, out);
            return;
        }
        // Erasing in a background pays only where it leaves fewer cells to write than have changed,
        // which the blanks of all backgrounds together already rule out, often.
        const RowBits blank_cells = blanks(want);
        if (!valid_ || kCols - blank_cells.count() < todo.count()) {
            note_blanks(want, blank_cells);
            if (erase_row(row, todo, p, out)) return;
        }
    }
    write_row(row, todo, p, out);
}

// The cursor at the model's cursor while the program waits for a key; hidden otherwise.
void Renderer::place_cursor(const Screen& screen, bool cursor_visible, Pen& p, Bytes& out) {
    if (!cursor_visible) return;
    int col = screen.cols() == 40 ? 2 * screen.col() - 1 : screen.col();
    move(col, screen.row(), p, out);
    if (cursor_visible_ != 1) {
        out.put("\x1b[?25h");
        cursor_visible_ = 1;
    }
}

std::string_view Renderer::frame(const Screen& screen, bool cursor_visible, bool bell) {
    terminal_cells(screen, frames_[want_]);
    out_.clear();
    int rows_changed = 0;
    for (int r = 1; r <= kRows; ++r) {
        todo_[r - 1] = differ(wanted(r), valid_ ? shown(r) : kUnknownRow.data());
        rows_changed += todo_[r - 1].any();
    }
    bool bracket = synchronized_ && (rows_changed > 1 || (rows_changed == 1 && cursor_visible));

    if (bracket) out_.put("\x1b[?2026h");
    if (cursor_visible_ != 0 && !cursor_visible) {
        out_.put("\x1b[?25l");
        cursor_visible_ = 0;
    }
    Pen p = pen_;
    for (int r = 1; r <= kRows; ++r) encode_row(r, p, out_);
    place_cursor(screen, cursor_visible, p, out_);
    if (bell) out_.put('\a');
    if (bracket) out_.put("\x1b[?2026l");

    valid_ = true;
    want_ = 1 - want_;
    pen_ = p;
    return out_.view();
}

}  // namespace console
