// The frame encoder: a diff of the wanted terminal cells against the shown ones, with the cheapest
// cursor moves, blanked row tails and, where it pays, a clear of the whole screen.
#include "backends/terminal/renderer.h"

#include <algorithm>
#include <array>

#include "console/codepage.h"
#include "console/colors.h"

namespace console {
namespace {

using TermCell = Renderer::TermCell;
using Frame = Renderer::Frame;
constexpr int kCols = Renderer::kCols;

// Two cells look the same when they hold the same glyph in the same colours; a blank shows only
// its background (blink and foreground colour have nothing to draw).
bool looks_same(const TermCell& a, const TermCell& b) {
    if (a.ch != b.ch) return false;
    if (a.ch == ' ') return (a.attr & 0x70) == (b.attr & 0x70);
    return a.attr == b.attr;
}

const TermCell& at(const Frame& f, int col, int row) { return f[(row - 1) * kCols + (col - 1)]; }

// The UTF-8 of each code page byte's glyph.
const std::string& glyph_utf8(uint8_t ch) {
    static const auto table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) append_utf8(t[b], kGlyph[b]);
        return t;
    }();
    return table[ch];
}

Frame terminal_cells(const Screen& s) {
    Frame f;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= s.cols(); ++c) {
            const Cell& cell = s.at(c, r);
            TermCell t{cell.ch ? cell.ch : uint8_t{' '}, cell.attr};
            if (s.cols() == 40) {  // a 40-column cell is two terminal cells: the glyph, then a blank
                f[(r - 1) * kCols + 2 * (c - 1)] = t;
                f[(r - 1) * kCols + 2 * (c - 1) + 1] = {' ', cell.attr};
            } else {
                f[(r - 1) * kCols + (c - 1)] = t;
            }
        }
    }
    return f;
}

std::string cup(int col, int row) {
    if (col == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string Renderer::sgr(int pen, uint8_t attr) const {
    if (pen == attr) return {};
    auto fg = [&](int c) {
        const PcColour& k = kColours[c];
        if (truecolor_)
            return "38;2;" + std::to_string(k.r) + ";" + std::to_string(k.g) + ";" + std::to_string(k.b);
        return std::to_string((c < 8 ? 30 : 90) + k.ansi);
    };
    auto bg = [&](int c) {
        const PcColour& k = kColours[c];
        if (truecolor_)
            return "48;2;" + std::to_string(k.r) + ";" + std::to_string(k.g) + ";" + std::to_string(k.b);
        return std::to_string(40 + k.ansi);
    };
    std::string params;
    auto add = [&](const std::string& p) { params += (params.empty() ? "" : ";") + p; };
    int f = attr & 0x0F, b = (attr >> 4) & 0x07;
    bool blink = attr & 0x80;
    if (pen < 0) {
        add("0");
        add(fg(f));
        add(bg(b));
        if (blink) add("5");
    } else {
        if ((pen & 0x0F) != f) add(fg(f));
        if (((pen >> 4) & 0x07) != b) add(bg(b));
        if (((pen & 0x80) != 0) != blink) add(blink ? "5" : "25");
    }
    return "\x1b[" + params + "m";
}

// Whatever was sent meanwhile (a notice, the restoration before a stop) may have changed the pen,
// the cursor and its visibility as well as the cells: nothing of them is taken as known.
void Renderer::invalidate() {
    valid_ = false;
    pen_ = Pen{};
    cursor_visible_ = -1;
}

// Moves the cursor to (col, row) by the cheapest of: nothing, a carriage return (and line feed),
// cursor forward, writing the unchanged cells in between again, or an absolute position.
void Renderer::move(const Frame& want, int col, int row, Pen& p, std::string& out) const {
    if (p.row == row && p.col == col) return;
    std::string best = cup(col, row);
    if (col == 1 && p.row == row) best = "\r";
    if (col == 1 && p.row > 0 && p.row + 1 == row) best = "\r\n";
    if (p.row == row && p.col > 0 && p.col < col) {
        int gap = col - p.col;
        std::string forward = "\x1b[" + (gap > 1 ? std::to_string(gap) : "") + "C";
        if (forward.size() < best.size()) best = forward;
        std::string again;
        for (int c = p.col; c < col && again.size() < best.size(); ++c) {
            const TermCell& t = at(want, c, row);
            if (t.attr != p.pen) {
                again = best;  // a colour change in between: not worth it
                break;
            }
            again += glyph_utf8(t.ch);
        }
        if (again.size() < best.size()) best = again;
    }
    out += best;
    p.col = col;
    p.row = row;
}

void Renderer::encode_row(const Frame& want, const Frame& base, int row, Pen& p,
                          std::string& out) const {
    int first = 0;
    for (int c = 1; c <= kCols && !first; ++c)
        if (!looks_same(at(want, c, row), at(base, c, row))) first = c;
    if (!first) return;

    // The row's tail of blanks in one background could be erased to the end of the line at once.
    int tail = kCols + 1;
    const TermCell& last = at(want, kCols, row);
    while (tail > 1 && at(want, tail - 1, row).ch == ' ' &&
           (at(want, tail - 1, row).attr & 0x70) == (last.attr & 0x70))
        --tail;
    if (last.ch != ' ') tail = kCols + 1;

    auto runs = [&](int upto, Pen& q, std::string& o) {
        for (int c = first; c < upto; ++c) {
            const TermCell& t = at(want, c, row);
            if (looks_same(t, at(base, c, row))) continue;
            move(want, c, row, q, o);
            o += sgr(q.pen, t.attr);
            q.pen = t.attr;
            o += glyph_utf8(t.ch);
            if (repeat_) {  // a run of the same cell is one character and a count
                int same = 0;
                while (c + same + 1 < upto && at(want, c + same + 1, row).ch == t.ch &&
                       at(want, c + same + 1, row).attr == t.attr)
                    ++same;
                std::string rep = "\x1b[" + std::to_string(same) + "b";
                if (same > 0 && rep.size() < same * glyph_utf8(t.ch).size()) {
                    o += rep;
                    c += same;
                }
            }
            q.col = c < kCols ? c + 1 : 0;  // past the last column the cursor's place is not known
        }
    };

    std::string plain;
    Pen plain_pen = p;
    runs(kCols + 1, plain_pen, plain);

    bool tail_changes = false;
    for (int c = tail; c <= kCols; ++c) tail_changes |= !looks_same(at(want, c, row), at(base, c, row));
    if (tail <= kCols && tail_changes) {
        std::string erased;
        Pen erased_pen = p;
        runs(tail, erased_pen, erased);
        move(want, tail, row, erased_pen, erased);
        erased += sgr(erased_pen.pen, last.attr);
        erased_pen.pen = last.attr;
        erased += "\x1b[K";
        if (erased.size() < plain.size()) {
            out += erased;
            p = erased_pen;
            return;
        }
    }
    out += plain;
    p = plain_pen;
}

std::string Renderer::encode(const Frame& want, const Frame& base, Pen& p) const {
    std::string out;
    out.reserve(4096);
    for (int r = 1; r <= kRows; ++r) encode_row(want, base, r, p, out);
    return out;
}

std::string Renderer::frame(const Screen& screen, bool cursor_visible, bool bell) {
    Frame want = terminal_cells(screen);
    std::string out;
    if (cursor_visible_ != 0 && !cursor_visible) {
        out += "\x1b[?25l";
        cursor_visible_ = 0;
    }

    // Clearing the screen first pays when much has changed; on a first frame it is a must.
    std::string body;
    Pen p = pen_;
    int changed = 0;
    if (valid_) {
        for (int i = 0; i < kRows * kCols; ++i) changed += !looks_same(want[i], shown_[i]);
        body = encode(want, shown_, p);
    }
    if (!valid_ || changed > kCols * 4) {
        std::array<int, 8> backgrounds{};  // the most common blank background: the clear's colour
        for (const TermCell& t : want)
            if (t.ch == ' ') ++backgrounds[(t.attr >> 4) & 7];
        int bg = static_cast<int>(std::max_element(backgrounds.begin(), backgrounds.end()) - backgrounds.begin());
        uint8_t fill = static_cast<uint8_t>((pen_.pen >= 0 ? pen_.pen & 0x0F : 7) | (bg << 4));
        Frame blank;
        blank.fill({' ', fill});
        Pen q = pen_;
        std::string cleared = sgr(q.pen, fill) + "\x1b[2J";
        q.pen = fill;
        cleared += encode(want, blank, q);
        if (!valid_ || cleared.size() < body.size()) {
            body = std::move(cleared);
            p = q;
        }
    }
    out += body;

    if (cursor_visible) {
        int col = screen.cols() == 40 ? 2 * screen.col() - 1 : screen.col();
        move(want, col, screen.row(), p, out);
        if (cursor_visible_ != 1) {
            out += "\x1b[?25h";
            cursor_visible_ = 1;
        }
    }
    if (bell) out += '\a';

    valid_ = true;
    shown_ = want;
    pen_ = p;
    if (out.empty()) return out;
    return "\x1b[?2026h" + out + "\x1b[?2026l";
}

}  // namespace console
