// The frame encoder: each row of the wanted terminal cells compared with what the terminal shows,
// and its changes written the shortest way: cursor moves, colour codes only where the pen changes,
// REP for a run of equal cells, and where the terminal erases in colour, a tail of blanks or a whole
// row erased. A repaint overwrites the rows in place and never clears the screen, which terminals
// such as tmux and VTE would push into the user's scrollback.
#include "backends/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/codepage.h"
#include "console/colours.h"

namespace terminal {

using namespace console;
namespace {

bool is_blank(uint8_t ch) { return ch == ' '; }

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The UTF-8 of each code page byte's glyph.
const std::array<std::string, 256> kUtf8 = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) append_utf8(t[b], kGlyph[b]);
    return t;
}();

void append_glyph(std::string& out, uint8_t ch) { out += kUtf8[ch]; }
int glyph_size(uint8_t ch) { return static_cast<int>(kUtf8[ch].size()); }

void append_number(std::string& out, int n) {
    char text[8];
    out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}

void append_csi(std::string& out, int n, char final) {  // CSI n final, n left out where it is 1
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

}  // namespace

bool truecolor_terminal() {
    const char* ct = std::getenv("COLORTERM");
    return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
}

Renderer::Renderer(bool truecolor, TerminalCaps caps) : truecolor_(truecolor), caps_(caps) {
    for (int c = 0; c < 16; ++c) {
        const PcColour& k = kColours[c];
        if (truecolor_) {
            const std::string rgb = std::to_string(k.r) + ";" + std::to_string(k.g) + ";" + std::to_string(k.b);
            fg_params_[c] = "38;2;" + rgb;
            bg_params_[c] = "48;2;" + rgb;
        } else {
            fg_params_[c] = std::to_string((c < 8 ? 30 : 90) + k.ansi);
            bg_params_[c] = std::to_string(40 + k.ansi);
        }
    }
}

// Whatever was sent meanwhile (a notice, the restoration before a stop) may have changed the pen,
// the cursor and its visibility as well as the cells: nothing of them is taken as known.
void Renderer::invalidate() {
    valid_ = false;
    pen_ = Pen{};
    cursor_visible_ = -1;
}

// The model's cells as terminal cells: a glyph byte 0 shows as a blank, a blank keeps only its
// background, and in text mode 1 a model cell is two terminal cells, its glyph and then a blank.
Renderer::Frame Renderer::terminal_cells(const Screen& s) {
    auto cell = [](console::Cell m) {
        const bool blank = m.ch == 0 || is_blank(m.ch);
        return Cell{blank ? uint8_t{' '} : m.ch, static_cast<uint8_t>(blank ? m.attr & 0x70 : m.attr)};
    };
    Frame f;
    for (int r = 0; r < kRows; ++r) {
        const console::Cell* model = &s.at(1, r + 1);
        Row& row = f[r];
        if (s.cols() == kCols) {
            for (int c = 0; c < kCols; ++c) row[c] = cell(model[c]);
        } else {
            for (int c = 0; c < kCols / 2; ++c) {
                row[2 * c] = cell(model[c]);
                row[2 * c + 1] = {' ', static_cast<uint8_t>(model[c].attr & 0x70)};
            }
        }
    }
    return f;
}

// Whether a pen (-1: not known) draws the cell as it is: a blank needs only its background.
bool Renderer::pen_draws(int pen, Cell cell) {
    return pen >= 0 && (is_blank(cell.ch) ? (pen & 0x70) == cell.attr : pen == cell.attr);
}

// Sets the pen for cell, sending only the parts that differ: a blank needs only its background.
void Renderer::set_pen(Cell cell, Pen& p, std::string& out) const {
    if (pen_draws(p.attr, cell)) return;
    const bool blank = is_blank(cell.ch);
    const int want = cell.attr;
    out += "\x1b[";
    if (p.attr < 0) {
        out += "0;";
        out += fg_params_[want & 0x0F];
        out += ';';
        out += bg_params_[(want >> 4) & 0x07];
        if (want & 0x80) out += ";5";
        p.attr = want;
    } else {
        const std::size_t start = out.size();
        auto add = [&](std::string_view param) {
            if (out.size() > start) out += ';';
            out += param;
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

// Moves the cursor to (col, row) by the shortest of the ways that apply from where it stands: an
// absolute position (CUP), a column in its row (CR, CHA), CR and LF or LF alone a few rows down
// (output processing is off, so LF keeps the column), forward (CUF) or back (BS) in its row, or the
// cells in between written again where the pen draws them as they are. The sizes are weighed
// first and only the shortest way is written; of two ways of one size the first is taken.
void Renderer::move(int col, int row, const Row& want, Pen& p, std::string& out) const {
    if (p.col == col && p.row == row) return;
    enum class Way { kAbsolute, kColumn, kReturn, kLineFeed, kForward, kAgain, kBack };
    Way way = Way::kAbsolute;
    int best = col == 1 ? (row == 1 ? 3 : 3 + digits(row)) : 4 + digits(row) + digits(col);
    auto offer = [&](Way w, int size) {
        if (size < best) way = w, best = size;
    };
    const bool in_row = p.row == row, col_known = in_row && p.col != 0;
    const int down = row - p.row;
    if (in_row) offer(Way::kColumn, col == 1 ? 1 : 3 + digits(col));
    if (p.row != 0 && down > 0 && down <= 4) {
        if (col == 1) offer(Way::kReturn, 1 + down);
        if (col == p.col) offer(Way::kLineFeed, down);
    }
    if (col_known && col > p.col) {
        offer(Way::kForward, col - p.col > 1 ? 3 + digits(col - p.col) : 3);
        int again = 0, c = p.col;
        for (; c < col && again < best && pen_draws(p.attr, want[c - 1]); ++c) again += glyph_size(want[c - 1].ch);
        if (c == col) offer(Way::kAgain, again);
    }
    if (col_known && col < p.col) offer(Way::kBack, p.col - col <= 3 ? p.col - col : best);
    switch (way) {
        case Way::kAbsolute:
            out += "\x1b[";
            if (row != 1 || col != 1) append_number(out, row);
            if (col != 1) out += ';', append_number(out, col);
            out += 'H';
            break;
        case Way::kColumn:
            if (col == 1)
                out += '\r';
            else
                append_csi(out, col, 'G');
            break;
        case Way::kReturn: out += '\r', out.append(static_cast<std::size_t>(down), '\n'); break;
        case Way::kLineFeed: out.append(static_cast<std::size_t>(down), '\n'); break;
        case Way::kForward: append_csi(out, col - p.col, 'C'); break;
        case Way::kAgain:
            for (int c = p.col; c < col; ++c) append_glyph(out, want[c - 1].ch);
            break;
        case Way::kBack: out.append(static_cast<std::size_t>(p.col - col), '\b'); break;
    }
    p.col = col;
    p.row = row;
}

// Each cell of todo written where the cursor stands, in the pen it needs; where the terminal has
// REP, the cells after it that equal it as one count, where that is shorter than they are.
void Renderer::write_cells(int row, const Row& want, const Cells& todo, int begin, int end, std::size_t limit, Pen& p,
                           std::string& out) const {
    auto next = [&](int from) {
        return static_cast<int>(std::find(todo.begin() + from, todo.begin() + end, true) - todo.begin());
    };
    for (int c = next(begin); c < end && out.size() < limit; c = next(c + 1)) {
        const Cell cell = want[c];
        if (p.col != c + 1 || p.row != row) move(c + 1, row, want, p, out);
        if (!pen_draws(p.attr, cell)) set_pen(cell, p, out);
        append_glyph(out, cell.ch);
        if (caps_.repeat) {
            const int same =
                static_cast<int>(std::find_if(want.begin() + c + 1, want.end(), [&](Cell x) { return !(x == cell); }) -
                                 (want.begin() + c + 1));
            if (same > 0 && 3 + digits(same) < same * glyph_size(cell.ch)) {
                append_csi(out, same, 'b');
                c += same;
            }
        }
        p.col = c + 2 <= kCols ? c + 2 : 0;  // past the row's last cell the cursor's place is not known
    }
}

// Where the row ends in a run of blanks of one background that holds a change, that run may be
// erased from its first change to the end of the row (CSI K) instead of written.
void Renderer::write_or_erase_tail(int row, const Row& want, const Cells& todo, std::size_t limit, Pen& p,
                                   std::string& out) {
    const Cell last = want[kCols - 1];
    int tail = kCols - 1;
    while (tail > 0 && want[tail - 1] == last) --tail;
    int first = tail;
    while (first < kCols && !todo[first]) ++first;
    if (!caps_.back_colour_erase || !is_blank(last.ch) || first == kCols) {
        write_cells(row, want, todo, 0, kCols, limit, p, out);
        return;
    }
    write_cells(row, want, todo, 0, tail, limit, p, out);
    if (out.size() >= limit) return;
    const std::size_t mark = out.size();
    Pen written = p;
    write_cells(row, want, todo, tail, kCols, limit, written, out);
    tail_.clear();
    move(first + 1, row, want, p, tail_);
    set_pen(last, p, tail_);
    tail_ += "\x1b[K";
    if (tail_.size() < out.size() - mark) {
        out.resize(mark);
        out += tail_;
    } else {
        p = written;
    }
}

// Where the terminal erases in colour, every row of a repaint is erased whole (CSI 2 K), which
// also gives the row VTE's bidirectional flags afresh; otherwise a row is erased where that is
// shorter than its changes. Each background of the row's blanks is weighed, the one with most
// blanks first, so that the ways weighed after the shortest so far give up early.
void Renderer::encode_row(int row, const Row& want, const Row* shown, Pen& p, std::string& out) {
    Cells changed;
    int changes = 0;
    std::array<int, 8> blanks{};  // the row's blanks of each background
    for (int c = 0; c < kCols; ++c) {
        changed[c] = !shown || want[c] != (*shown)[c];
        changes += changed[c];
        if (is_blank(want[c].ch)) ++blanks[want[c].attr >> 4];
    }
    constexpr int kChangesAlone = -1;
    std::array<int, 9> ways{};  // the backgrounds to erase in, or kChangesAlone
    int count = 0;
    if (caps_.back_colour_erase) {
        // Erasing pays only where it leaves fewer cells to write than have changed.
        for (int bg = 0; bg < 8; ++bg)
            if (blanks[bg] > 0 && (!shown || kCols - blanks[bg] < changes)) ways[count++] = bg;
        std::sort(ways.begin(), ways.begin() + count, [&](int a, int b) { return blanks[a] > blanks[b]; });
        if (!shown && count == 0) ways[count++] = p.attr >= 0 ? (p.attr >> 4) & 7 : 0;  // erased all the same
    }
    if (shown || !caps_.back_colour_erase) ways[count++] = kChangesAlone;

    Pen best_pen = p;
    for (int i = 0; i < count; ++i) {
        const std::size_t limit = i == 0 ? std::string::npos : best_.size();
        other_.clear();
        Pen e = p;
        if (ways[i] == kChangesAlone) {
            write_or_erase_tail(row, want, changed, limit, e, other_);
        } else {
            const Cell blank{' ', static_cast<uint8_t>(ways[i] << 4)};
            Cells left;
            for (int c = 0; c < kCols; ++c) left[c] = want[c] != blank;
            const int first = static_cast<int>(std::find(left.begin(), left.end() - 1, true) - left.begin());
            move(first + 1, row, want, e, other_);
            set_pen(blank, e, other_);
            other_ += "\x1b[2K";
            write_or_erase_tail(row, want, left, limit, e, other_);
        }
        if (i == 0 || other_.size() < best_.size()) {
            best_.swap(other_);
            best_pen = e;
        }
    }
    out += best_;
    p = best_pen;
}

std::string_view Renderer::frame(const Screen& screen, bool cursor_visible, int bells) {
    const Frame want = terminal_cells(screen);
    std::array<bool, kRows> changed;
    for (int r = 0; r < kRows; ++r) changed[r] = !valid_ || std::memcmp(&want[r], &shown_[r], sizeof(Row)) != 0;
    const auto rows_changed = std::count(changed.begin(), changed.end(), true);
    const bool bracket = synchronized_ && (rows_changed > 1 || (rows_changed == 1 && cursor_visible));

    out_.clear();
    if (bracket) out_ += "\x1b[?2026h";
    if (cursor_visible_ != 0 && !cursor_visible) {
        out_ += "\x1b[?25l";
        cursor_visible_ = 0;
    }
    Pen p = pen_;
    for (int r = 0; r < kRows; ++r)
        if (changed[r]) encode_row(r + 1, want[r], valid_ ? &shown_[r] : nullptr, p, out_);
    if (cursor_visible) {  // at the model's cursor while the program waits for a key
        const int col = screen.cols() == 40 ? 2 * screen.col() - 1 : screen.col();
        move(col, screen.row(), want[screen.row() - 1], p, out_);
        if (cursor_visible_ != 1) out_ += "\x1b[?25h";
        cursor_visible_ = 1;
    }
    out_.append(static_cast<std::size_t>(std::max(bells, 0)), '\a');
    if (bracket) out_ += "\x1b[?2026l";

    shown_ = want;
    valid_ = true;
    pen_ = p;
    return out_;
}

}  // namespace terminal
