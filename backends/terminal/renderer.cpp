// The frame encoder: a diff of the wanted terminal cells against the shown ones, with the cheapest
// cursor moves, repeated characters, and erased row tails and rows where the terminal erases in
// colour. A repaint overwrites the rows in place and never clears the screen, which terminals such
// as tmux and VTE would push into the user's scrollback.
#include "backends/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "console/codepage.h"
#include "console/colours.h"

namespace console {
namespace {

using TermCell = Renderer::TermCell;
using Frame = Renderer::Frame;
constexpr int kCols = Renderer::kCols;

// The UTF-8 of each code page byte's glyph (all of them in the Basic Multilingual Plane).
struct Utf8 {
    char bytes[3];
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

void append_glyph(std::string& out, uint8_t ch) { out.append(kUtf8[ch].bytes, kUtf8[ch].size); }

bool is_blank(const TermCell& t) { return t.ch == ' '; }

// A blank shows only its background: the rest of its attribute is dropped here, so that cells
// that look the same compare equal and a blank whose foreground alone changed is not sent again.
TermCell term_cell(const Cell& c) {
    uint8_t ch = c.ch ? c.ch : uint8_t{' '};
    return ch == ' ' ? TermCell{ch, static_cast<uint8_t>(c.attr & 0x70)} : TermCell{ch, c.attr};
}

void terminal_cells(const Screen& s, Frame& f) {
    for (int r = 1; r <= kRows; ++r) {
        TermCell* row = &f[(r - 1) * kCols];
        if (s.cols() == 40) {  // a 40-column cell is two terminal cells: the glyph, then a blank
            for (int c = 1; c <= 40; ++c) {
                const Cell& cell = s.at(c, r);
                row[2 * c - 2] = term_cell(cell);
                row[2 * c - 1] = {' ', static_cast<uint8_t>(cell.attr & 0x70)};
            }
        } else {
            for (int c = 1; c <= kCols; ++c) row[c - 1] = term_cell(s.at(c, r));
        }
    }
}

// Rows that no cell of the terminal can equal (a terminal cell never holds 0x00), for a repaint
// without erasing, and rows of blanks in each background, for what an erased row shows.
constexpr std::array<TermCell, kCols> kUnknownRow = [] {
    std::array<TermCell, kCols> r{};
    r.fill({0, 0});
    return r;
}();
constexpr std::array<std::array<TermCell, kCols>, 8> kBlankRows = [] {
    std::array<std::array<TermCell, kCols>, 8> rows{};
    for (int bg = 0; bg < 8; ++bg) rows[bg].fill({' ', static_cast<uint8_t>(bg << 4)});
    return rows;
}();

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void append_number(std::string& out, int n) {
    char buf[12];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

void append_csi(std::string& out, int n, char final) {  // CSI n final, n left out when it is 1
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

// The ways to move the cursor, each with its size from where the cursor stands (kNoMove where
// it does not apply; a column or row of 0 is not known) and its bytes.
struct From {
    int col, row;
};
constexpr int kNoMove = 1000;
constexpr std::size_t kNoLimit = std::string::npos;

int absolute_size(From, int col, int row) {  // CUP
    return col == 1 ? (row == 1 ? 3 : 3 + digits(row)) : 4 + digits(row) + digits(col);
}
void absolute(From, int col, int row, std::string& out) {
    out += "\x1b[";
    if (row != 1 || col != 1) append_number(out, row);
    if (col != 1) {
        out += ';';
        append_number(out, col);
    }
    out += 'H';
}

int in_row_size(From f, int col, int row) {  // CHA: a column of the same row
    return f.row != row ? kNoMove : col == 1 ? 3 : 3 + digits(col);
}
void in_row(From, int col, int, std::string& out) { append_csi(out, col, 'G'); }

int by_return_size(From f, int col, int row) {  // CR, then LF for each row down
    int down = row - f.row;
    return col != 1 || f.row == 0 || down < 0 || down > 4 ? kNoMove : 1 + down;
}
void by_return(From f, int, int row, std::string& out) {
    out += '\r';
    out.append(static_cast<std::size_t>(row - f.row), '\n');
}

int down_size(From f, int col, int row) {  // LF alone keeps the column (output processing is off)
    int down = row - f.row;
    return f.col != col || f.row == 0 || down <= 0 || down > 4 ? kNoMove : down;
}
void down(From f, int, int row, std::string& out) { out.append(static_cast<std::size_t>(row - f.row), '\n'); }

int forward_size(From f, int col, int row) {  // CUF
    return f.row != row || f.col == 0 || col <= f.col ? kNoMove : col - f.col > 1 ? 3 + digits(col - f.col) : 3;
}
void forward(From f, int col, int, std::string& out) { append_csi(out, col - f.col, 'C'); }

int back_size(From f, int col, int row) {  // BS, one column each
    int back = f.col - col;
    return f.row != row || f.col == 0 || back <= 0 || back > 3 ? kNoMove : back;
}
void back(From f, int col, int, std::string& out) { out.append(static_cast<std::size_t>(f.col - col), '\b'); }

struct MoveWay {
    int (*size)(From, int col, int row);
    void (*write)(From, int col, int row, std::string& out);
};
constexpr MoveWay kMoves[] = {
    {absolute_size, absolute}, {in_row_size, in_row}, {by_return_size, by_return},
    {down_size, down},         {forward_size, forward}, {back_size, back},
};

}  // namespace

Renderer::Renderer(bool truecolor, TerminalCaps caps) : truecolor_(truecolor), caps_(caps) {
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
    out_.reserve(16384);
    for (std::string& s : scratch_) s.reserve(2048);
}

// Whatever was sent meanwhile (a notice, the restoration before a stop) may have changed the pen,
// the cursor and its visibility as well as the cells: nothing of them is taken as known.
void Renderer::invalidate() {
    valid_ = false;
    pen_ = Pen{};
    cursor_visible_ = -1;
}

// Sets the pen for cell, sending only the parts that differ; a blank needs only its background.
void Renderer::set_pen(const TermCell& cell, Pen& p, std::string& out) const {
    bool blank = is_blank(cell);
    int want = cell.attr;
    if (p.attr >= 0 && (blank ? (p.attr & 0x70) == want : p.attr == want)) return;
    out += "\x1b[";
    if (p.attr < 0) {
        out += "0;";
        out += fg_params_[want & 0x0F];
        out += ';';
        out += bg_params_[(want >> 4) & 0x07];
        if (want & 0x80) out += ";5";
        p.attr = want;
    } else {
        bool first = true;
        auto add = [&](std::string_view param) {
            if (!first) out += ';';
            out += param;
            first = false;
        };
        if (!blank && (p.attr & 0x0F) != (want & 0x0F)) add(fg_params_[want & 0x0F]);
        if ((p.attr & 0x70) != (want & 0x70)) add(bg_params_[(want >> 4) & 0x07]);
        if (!blank && (p.attr & 0x80) != (want & 0x80)) add(want & 0x80 ? "5" : "25");
        p.attr = blank ? (p.attr & ~0x70) | want : want;
    }
    out += 'm';
}

std::string Renderer::sgr(int pen, uint8_t attr) const {
    std::string out;
    Pen p{pen};
    set_pen({'x', attr}, p, out);
    return out;
}

// The bytes of writing the row's cells from the cursor up to col again instead of moving there,
// or -1 when one of them needs another pen or they come to limit bytes or more.
int Renderer::rewrite_cost(int col, int row, const Pen& p, int limit) const {
    if (p.row != row || p.col == 0 || p.col >= col || p.attr < 0) return -1;
    Row want = wanted(row);
    int size = 0;
    for (int c = p.col; c < col; ++c) {
        const TermCell& t = want[c - 1];
        if (is_blank(t) ? (p.attr & 0x70) != t.attr : p.attr != t.attr) return -1;
        size += kUtf8[t.ch].size;
        if (size >= limit) return -1;
    }
    return size;
}

// Moves the cursor to (col, row) by the shortest way: an absolute position, a column in the same
// row, CR and LF, LF alone, forward, back, or writing the cells in between again.
void Renderer::move(int col, int row, Pen& p, std::string& out) const {
    if (p.row == row && p.col == col) return;
    From from{p.col, p.row};
    const MoveWay* best = &kMoves[0];
    int best_size = kNoMove;
    for (const MoveWay& way : kMoves) {
        int size = way.size(from, col, row);
        if (size < best_size) {
            best = &way;
            best_size = size;
        }
    }
    if (rewrite_cost(col, row, p, best_size) >= 0) {
        Row want = wanted(row);
        for (int c = p.col; c < col; ++c) append_glyph(out, want[c - 1].ch);
    } else {
        best->write(from, col, row, out);
    }
    p.col = col;
    p.row = row;
}

// REP: the cells after col (before end) that equal it, written as one count instead (CSI n b
// repeats the last character in the current pen). Returns how many cells it covered.
int Renderer::repeat_run(int row, int col, int end, std::string& out) const {
    Row want = wanted(row);
    const TermCell& t = want[col - 1];
    int same = 0;
    while (col + same + 1 < end && want[col + same] == t) ++same;
    if (same == 0 || 3 + digits(same) >= same * kUtf8[t.ch].size) return 0;
    out += "\x1b[";
    append_number(out, same);
    out += 'b';
    return same;
}

// Writes the cell at col, where the cursor stands, and with REP the same cells after it.
void Renderer::write_cell(int row, int col, int end, Pen& p, std::string& out) const {
    const TermCell& t = wanted(row)[col - 1];
    set_pen(t, p, out);
    append_glyph(out, t.ch);
    int last = col + (caps_.repeat ? repeat_run(row, col, end, out) : 0);
    p.col = last < kCols ? last + 1 : 0;  // past the last column the cursor's place is not known
}

void Renderer::write_changes(int row, Row base, int col, int end, Pen& p, std::string& out,
                             std::size_t limit) const {
    Row want = wanted(row);
    for (int c = col; c < end && out.size() < limit; ++c) {
        if (want[c - 1] == base[c - 1]) continue;
        if (p.col != c || p.row != row) move(c, row, p, out);
        write_cell(row, c, end, p, out);
        if (p.col == 0) return;  // the row's last cell is written
        c = p.col - 1;
    }
}

// EL: the row's tail of blanks in one background erased at once, where that is shorter than
// writing its changed cells. Writes the tail one way or the other; false when the row has no such
// tail with a change in it.
bool Renderer::erase_tail(int row, Row base, Pen& p, std::string& out, std::size_t limit) {
    Row want = wanted(row);
    const TermCell last = want[kCols - 1];
    if (!is_blank(last)) return false;
    int tail = kCols;
    while (tail > 1 && want[tail - 2] == last) --tail;
    int change = tail;
    while (change <= kCols && want[change - 1] == base[change - 1]) ++change;
    if (change > kCols) return false;

    write_changes(row, base, 1, tail, p, out, limit);
    if (out.size() >= limit) return true;
    std::string& written = scratch_[0];
    std::string& erased = scratch_[1];
    written.clear();
    erased.clear();
    Pen w = p, e = p;
    write_changes(row, base, change, kCols + 1, w, written, limit - out.size());
    move(change, row, e, erased);
    set_pen(last, e, erased);
    erased += "\x1b[K";
    bool erase = erased.size() < written.size();
    out += erase ? erased : written;
    p = erase ? e : w;
    return true;
}

// What erasing a row in each background would leave to write: for each background, the blanks
// in it (which need no writing after the erase) and the runs of other cells (each of which costs
// a move and a colour), counted in one pass.
struct EraseCounts {
    std::array<int, 8> blanks{}, runs{};
};

EraseCounts erase_counts(const TermCell* row) {
    EraseCounts n;
    n.runs.fill(1);  // a run begins at the first cell, unless it is a blank in that background
    if (is_blank(row[0])) n.runs[row[0].attr >> 4] = 0;
    for (int c = 0; c < kCols; ++c) {
        if (!is_blank(row[c])) continue;
        ++n.blanks[row[c].attr >> 4];
        if (c + 1 < kCols && row[c + 1] != row[c]) ++n.runs[row[c].attr >> 4];  // a run after this blank
    }
    return n;
}

// CSI 2 K: the whole row erased in one background, then only the cells that are not such a blank
// written. Used where it is shorter than the changes alone, and for every row of a repaint:
// besides the cells it sets the row's bidirectional flags afresh in VTE, which applies the
// terminal's reordering per row. Two backgrounds are weighed: the one that leaves the fewest runs
// to write (of those, the one most blanks have), and the pen's own, which costs no colour change.
bool Renderer::erase_row(int row, Row base, Pen& p, std::string& out) {
    Row want = wanted(row);
    int changed = 0;
    for (int c = 0; c < kCols; ++c) changed += want[c] != base[c];
    EraseCounts n = erase_counts(want);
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

    std::string& best = scratch_[2];
    std::string& other = scratch_[4];
    best.clear();
    Pen best_pen;
    for (int bg : {fewest, pen_bg}) {
        if (!best.empty() && bg == fewest) continue;
        if (valid_ && kCols - n.blanks[bg] >= changed) continue;  // erasing cannot pay
        Row erased_row = kBlankRows[bg].data();
        other.clear();
        Pen e = p;
        int first = 1;
        while (first <= kCols && want[first - 1] == erased_row[first - 1]) ++first;
        move(first <= kCols ? first : 1, row, e, other);
        set_pen(erased_row[0], e, other);
        other += "\x1b[2K";
        write_changes(row, erased_row, first, kCols + 1, e, other, best.empty() ? kNoLimit : best.size());
        if (best.empty() || other.size() < best.size()) {
            std::swap(best, other);
            best_pen = e;
        }
    }
    if (best.empty()) return false;
    if (valid_) {
        std::string& plain = scratch_[3];
        plain.clear();
        Pen q = p;
        write_row(row, base, q, plain, best.size() + 1);  // given up once longer than best
        if (plain.size() <= best.size()) {
            out += plain;
            p = q;
            return true;
        }
    }
    out += best;
    p = best_pen;
    return true;
}

// A row's changes without erasing the whole row: its cells, and its tail erased where that pays.
void Renderer::write_row(int row, Row base, Pen& p, std::string& out, std::size_t limit) {
    if (caps_.back_colour_erase && erase_tail(row, base, p, out, limit)) return;
    write_changes(row, base, 1, kCols + 1, p, out, limit);
}

void Renderer::encode_row(int row, Pen& p, std::string& out) {
    Row base = valid_ ? shown(row) : kUnknownRow.data();
    if (std::memcmp(wanted(row), base, kCols * sizeof(TermCell)) == 0) return;
    if (caps_.back_colour_erase && erase_row(row, base, p, out)) return;
    write_row(row, base, p, out);
}

// The cursor at the model's cursor while the program waits for a key; hidden otherwise.
void Renderer::place_cursor(const Screen& screen, bool cursor_visible, Pen& p, std::string& out) {
    if (!cursor_visible) return;
    int col = screen.cols() == 40 ? 2 * screen.col() - 1 : screen.col();
    move(col, screen.row(), p, out);
    if (cursor_visible_ != 1) {
        out += "\x1b[?25h";
        cursor_visible_ = 1;
    }
}

const std::string& Renderer::frame(const Screen& screen, bool cursor_visible, bool bell) {
    terminal_cells(screen, want_);
    out_.clear();
    int rows_changed = 0;
    for (int r = 1; r <= kRows; ++r)
        rows_changed += !valid_ || std::memcmp(wanted(r), shown(r), kCols * sizeof(TermCell)) != 0;
    bool bracket = synchronized_ && (rows_changed > 1 || (rows_changed == 1 && cursor_visible));

    if (bracket) out_ += "\x1b[?2026h";
    if (cursor_visible_ != 0 && !cursor_visible) {
        out_ += "\x1b[?25l";
        cursor_visible_ = 0;
    }
    Pen p = pen_;
    for (int r = 1; r <= kRows; ++r) encode_row(r, p, out_);
    place_cursor(screen, cursor_visible, p, out_);
    if (bell) out_ += '\a';
    if (bracket) out_ += "\x1b[?2026l";

    valid_ = true;
    shown_ = want_;
    pen_ = p;
    return out_;
}

}  // namespace console
