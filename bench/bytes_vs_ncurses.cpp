// Bytes sent to the terminal for one scripted session: the program's renderer beside a tight
// estimate of what the changes need at the least, and beside ncurses drawing the very same screens
// on the same terminal type, in 16 colours (xterm-256color), in 24-bit colour (xterm-256color
// with 24-bit setaf and setab), and on a terminal without REP and without background-colour erase
// (tmux-256color). The renderer's and ncurses's byte streams are played into a terminal emulator
// (libvterm) frame by frame and must show the same cells, or the comparison would not be fair.
//
// usage: bytes_vs_ncurses [DIR]   (with DIR, the byte streams are also written there)
#define NCURSES_WIDECHAR 1

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/figures.h"
#include "bench/session.h"
#include "console/codepage.h"
#include "console/colours.h"
#include "backends/terminal/renderer.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

using bench::Shown;
using console::kRows;
constexpr int kCols = terminal::Renderer::kCols;

// A terminal type the session is drawn for: what ncurses is told it is, and what the renderer
// knows of it.
struct Terminal {
    const char* name;  // in the tables
    const char* term;  // TERM for ncurses
    bool truecolor;
    terminal::TerminalCaps caps;
};

constexpr char kDirectTerm[] = "xterm-256color-rgb";
const Terminal kTerminals[] = {
    {"16 colours", "xterm-256color", false, {.repeat = true, .back_colour_erase = true}},
    {"24-bit", kDirectTerm, true, {.repeat = true, .back_colour_erase = true}},
    {"no rep, no bce", "tmux-256color", false, {.repeat = false, .back_colour_erase = false}},
};

// xterm-256color with 24-bit colours in the form the renderer sends them (CSI 38;2;r;g;b m), for
// ncurses's direct-colour mode; compiled with tic into a directory of its own.
constexpr char kDirectTermSource[] = "xterm-256color-rgb|xterm-256color with 24-bit colour,\n"
                                     "\tcolors#0x1000000, pairs#0x10000, RGB, ccc@, initc@,\n"
                                     "\tsetaf=\\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                                     "\tsetab=\\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                                     "\tuse=xterm-256color,\n";

// ncurses colour number of PC colour n: the same ANSI index the renderer sends, 8-15 bright, or
// the VGA colour itself in direct colour.
int curses_colour(int n, bool truecolor) {
    const console::PcColour& k = console::kColours[n];
    if (truecolor) return (k.r << 16) | (k.g << 8) | k.b;
    return k.ansi + (n >= 8 ? 8 : 0);
}

// The colour pair of a PC attribute: one pair for each foreground and background.
short pair_of(uint8_t attr) { return static_cast<short>(1 + (attr & 0x0F) + 16 * ((attr >> 4) & 0x07)); }

// ncurses on a terminal of type term whose output goes to a temporary file, so that every byte it
// writes can be counted frame by frame.
class Curses {
public:
    explicit Curses(const Terminal& t) {
        setenv("LINES", "25", 1);  // a file has no size to ask for
        setenv("COLUMNS", "80", 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        if (!out_ || !in_) throw std::runtime_error("cannot open the files for ncurses");
        screen_ = newterm(t.term, out_, in_);
        if (!screen_) throw std::runtime_error(std::string("ncurses does not know ") + t.term);
        set_term(screen_);
        raw();
        noecho();
        nonl();         // as the program's terminal: no output translation, so LF can move down
        typeahead(-1);  // never cut a refresh short for input
        curs_set(1);    // flushes the terminal's set-up strings, which are no part of any frame
        cursor_ = 1;
        start_color();
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_extended_pair(pair_of(static_cast<uint8_t>(fg | bg << 4)), curses_colour(fg, t.truecolor),
                                   curses_colour(bg, t.truecolor));
        read_ = size();
    }
    ~Curses() {
        endwin();
        delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
    }
    Curses(const Curses&) = delete;
    Curses& operator=(const Curses&) = delete;

    // Draws one frame into stdscr, refreshes, and returns the bytes that ncurses wrote for it.
    std::string frame(const Shown& s) {
        const console::Screen& screen = s.screen;
        bool wide = screen.cols() == 40;  // a 40-column cell is drawn as two terminal cells
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= screen.cols(); ++c) {
                const console::Cell& cell = screen.at(c, r);
                int col = wide ? 2 * c - 2 : c - 1;
                put(r - 1, col, console::kGlyph[cell.ch], cell.attr);
                if (wide) put(r - 1, col + 1, U' ', cell.attr);
            }
        }
        int cursor = s.waiting_for_key ? 1 : 0;
        if (cursor != cursor_) curs_set(cursor);
        cursor_ = cursor;
        leaveok(stdscr, !s.waiting_for_key);  // a hidden cursor need not be put anywhere
        if (s.waiting_for_key) move(screen.row() - 1, wide ? 2 * screen.col() - 2 : screen.col() - 1);
        if (s.bell) beep();
        refresh();

        std::string bytes(size() - read_, '\0');
        ssize_t got = pread(fileno(out_), bytes.data(), bytes.size(), static_cast<off_t>(read_));
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        read_ += bytes.size();
        return bytes;
    }

private:
    void put(int row, int col, char32_t glyph, uint8_t attr) {
        wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
        cchar_t cc;
        setcchar(&cc, text, (attr & 0x80) ? A_BLINK : A_NORMAL, pair_of(attr), nullptr);
        mvadd_wch(row, col, &cc);  // the bottom-right cell is stored even though the cursor cannot wrap
    }
    std::size_t size() const {
        std::fflush(out_);
        struct stat st {};
        fstat(fileno(out_), &st);
        return static_cast<std::size_t>(st.st_size);
    }

    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    std::size_t read_ = 0;  // bytes of the file handed out so far
    int cursor_ = -1;
};

// A terminal emulator of 80 x 25 that a byte stream is played into.
class Vt {
public:
    Vt() : vt_(vterm_new(kRows, kCols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // What a cell shows: its glyph, its colours (default colours as ncurses assumes them: 7 on 0)
    // and blink. A blank shows only its background.
    std::string look(int row, int col, bool truecolor) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        uint32_t glyph = c.chars[0] ? c.chars[0] : ' ';
        std::string bg = colour(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg), 0, truecolor);
        if (glyph == ' ') return bg;
        return std::to_string(glyph) + " " + colour(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg), 7, truecolor) + " " + bg +
               (c.attrs.blink ? " b" : "");
    }

    std::pair<int, int> cursor() {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return {p.row, p.col};
    }

private:
    static std::string colour(const VTermColor& c, bool is_default, int pc_default, bool truecolor) {
        if (is_default) return "pc" + std::to_string(pc_default) + (truecolor ? "rgb" : "");
        if (VTERM_COLOR_IS_INDEXED(&c)) return "i" + std::to_string(c.indexed.idx);
        for (int n = 0; n < 16; ++n) {
            const console::PcColour& k = console::kColours[n];
            if (k.r == c.rgb.red && k.g == c.rgb.green && k.b == c.rgb.blue) return "pc" + std::to_string(n) + "rgb";
        }
        return "rgb?";
    }

    VTerm* vt_;
    VTermScreen* screen_;
};

// Whether two emulators show the same screen, and the cursor in the same place when it is shown.
bool same_screen(Vt& a, Vt& b, bool cursor_shown, bool truecolor) {
    if (cursor_shown && a.cursor() != b.cursor()) return false;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col)
            if (a.look(row, col, truecolor) != b.look(row, col, truecolor)) return false;
    return true;
}

// The tight estimate: what the changes of each frame need at the least, counted from the cells
// alone. Each changed cell is sent once, in UTF-8; each change of colour costs one SGR of only
// the parts that change (a blank needs only its background); each run of changed cells costs one
// cursor move, the shortest there is (absolute, a column in the row, CR and LF, LF, forward, back,
// or the cells in between written again); a run of equal cells may be one character and a REP,
// the blanks that end a row one erase to its end, and a whole row may be erased first and only
// its other cells written, wherever that is shorter and the terminal can. The cursor is hidden
// and shown, and put at the model's cursor for a key read, as any program must.
class Estimate {
public:
    explicit Estimate(const Terminal& t) : t_(t) {
        for (int n = 0; n < 16; ++n) {
            const console::PcColour& k = console::kColours[n];
            int rgb = 5 + digits(k.r) + 1 + digits(k.g) + 1 + digits(k.b);  // 38;2;r;g;b
            fg_size_[n] = t.truecolor ? rgb : 2;
            bg_size_[n] = t.truecolor ? rgb : 2;
        }
    }

    std::size_t frame(const Shown& s) {
        std::array<Cell, kRows* kCols> want = cells(s.screen);
        std::size_t bytes = 0;
        if (visible_ != 0 && !s.waiting_for_key) {
            bytes += 6;
            visible_ = 0;
        }
        for (int r = 1; r <= kRows; ++r) {
            const Cell* w = &want[(r - 1) * kCols];
            const Cell* b = known_ ? &shown_[(r - 1) * kCols] : nullptr;
            if (b && std::equal(w, w + kCols, b)) continue;
            bytes += row(r, w, b);
        }
        if (s.waiting_for_key) {
            int col = s.screen.cols() == 40 ? 2 * s.screen.col() - 1 : s.screen.col();
            bytes += move(col, s.screen.row(), want.data() + (s.screen.row() - 1) * kCols, at_);
            at_ = {col, s.screen.row(), at_.pen};
            if (visible_ != 1) bytes += 6;
            visible_ = 1;
        }
        if (s.bell) ++bytes;
        shown_ = want;
        known_ = true;
        return bytes;
    }

private:
    struct Cell {
        uint8_t ch, attr;  // a blank keeps only its background
        bool operator==(const Cell&) const = default;
    };
    struct At {
        int col = 0, row = 0, pen = -1;  // 0: not known
    };

    static int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
    static int glyph_size(uint8_t ch) {
        char32_t g = console::kGlyph[ch];
        return g < 0x80 ? 1 : g < 0x800 ? 2 : 3;
    }
    static bool blank(const Cell& c) { return c.ch == ' '; }

    static std::array<Cell, kRows * kCols> cells(const console::Screen& s) {
        std::array<Cell, kRows * kCols> f{};
        int step = s.cols() == 40 ? 2 : 1;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= s.cols(); ++c) {
                const console::Cell& m = s.at(c, r);
                Cell cell =
                    m.ch == 0 || m.ch == ' ' ? Cell{' ', static_cast<uint8_t>(m.attr & 0x70)} : Cell{m.ch, m.attr};
                f[(r - 1) * kCols + (c - 1) * step] = cell;
                if (step == 2) f[(r - 1) * kCols + (c - 1) * 2 + 1] = {' ', static_cast<uint8_t>(m.attr & 0x70)};
            }
        return f;
    }

    // The SGR that lets the pen draw cell, and the pen after it.
    int sgr(int& pen, const Cell& c) const {
        if (pen >= 0 && (blank(c) ? (pen & 0x70) == c.attr : pen == c.attr)) return 0;
        if (pen < 0) {
            pen = c.attr;
            return 3 + 2 + fg_size_[c.attr & 15] + 1 + bg_size_[(c.attr >> 4) & 7] + ((c.attr & 0x80) ? 2 : 0);
        }
        int size = 3, parts = 0;
        if (!blank(c) && (pen & 15) != (c.attr & 15)) size += fg_size_[c.attr & 15], ++parts;
        if ((pen & 0x70) != (c.attr & 0x70)) size += bg_size_[(c.attr >> 4) & 7], ++parts;
        if (!blank(c) && (pen & 0x80) != (c.attr & 0x80)) size += (c.attr & 0x80) ? 1 : 2, ++parts;
        pen = blank(c) ? (pen & ~0x70) | c.attr : c.attr;
        return size + parts - 1;
    }

    // The shortest cursor move from at to (col, row); w is the row's wanted cells.
    int move(int col, int row, const Cell* w, const At& at) const {
        if (at.col == col && at.row == row) return 0;
        int best = col == 1 ? (row == 1 ? 3 : 3 + digits(row)) : 4 + digits(row) + digits(col);  // CUP
        if (at.row == row) best = std::min(best, col == 1 ? 1 : 3 + digits(col));                // CR, CHA
        if (at.row > 0 && row > at.row && row - at.row <= 4) {
            if (col == 1) best = std::min(best, 1 + row - at.row);   // CR LF...
            if (col == at.col) best = std::min(best, row - at.row);  // LF...
        }
        if (at.row == row && at.col > 0) {
            if (col > at.col) best = std::min(best, 3 + (col - at.col > 1 ? digits(col - at.col) : 0));  // CUF
            if (col < at.col && at.col - col <= 3) best = std::min(best, at.col - col);                  // BS
            if (col > at.col && at.pen >= 0) {  // the cells in between again
                int again = 0;
                for (int c = at.col; c < col && again < best; ++c) {
                    const Cell& g = w[c - 1];
                    if (blank(g) ? (at.pen & 0x70) != g.attr : at.pen != g.attr) {
                        again = best;
                        break;
                    }
                    again += glyph_size(g.ch);
                }
                best = std::min(best, again);
            }
        }
        return best;
    }

    // The bytes of one row's changes against base (nullptr: what the terminal shows is not known),
    // the cheaper of writing the changes and erasing the row first.
    std::size_t row(int r, const Cell* w, const Cell* base) {
        At plain_at = at_;
        std::size_t plain = runs(r, w, base, plain_at);
        if (!t_.caps.back_colour_erase) {
            at_ = plain_at;
            return plain;
        }
        std::size_t best = plain;
        At best_at = plain_at;
        for (int bg = 0; bg < 8; ++bg) {
            std::array<Cell, kCols> erased;
            erased.fill({' ', static_cast<uint8_t>(bg << 4)});
            At a = at_;
            int first = 1;
            while (first <= kCols && w[first - 1] == erased[0]) ++first;
            std::size_t bytes = move(first <= kCols ? first : 1, r, w, a) + 4;
            a.col = first <= kCols ? first : 1;
            a.row = r;
            bytes += sgr(a.pen, erased[0]);
            bytes += runs(r, w, erased.data(), a);
            if (bytes < best) {
                best = bytes;
                best_at = a;
            }
        }
        at_ = best_at;
        return best;
    }

    std::size_t runs(int r, const Cell* w, const Cell* base, At& a) const {
        int tail = kCols;  // the row's last blanks in one background, which may be erased at once
        if (blank(w[kCols - 1]))
            while (tail > 1 && w[tail - 2] == w[kCols - 1]) --tail;
        bool erasable = t_.caps.back_colour_erase && blank(w[kCols - 1]);
        std::size_t bytes = 0;
        for (int c = 1; c <= kCols; ++c) {
            if (base && w[c - 1] == base[c - 1]) continue;
            bytes += move(c, r, w, a);
            a.col = c;
            a.row = r;
            if (erasable && c >= tail) {  // the rest of the row: erased or written, the shorter
                At written = a;
                std::size_t rest = runs_from(r, w, base, c, written);
                int pen = a.pen;
                std::size_t erase = sgr(pen, w[kCols - 1]) + 3;
                if (erase < rest) {
                    a.pen = pen;
                    return bytes + erase;
                }
                a = written;
                return bytes + rest;
            }
            bytes += cell(w, c, a);
            if (a.col == 0) return bytes;
            c = a.col - 1;
        }
        return bytes;
    }

    // Writing the changes from c to the end of the row, without erasing.
    std::size_t runs_from(int r, const Cell* w, const Cell* base, int from, At& a) const {
        std::size_t bytes = 0;
        for (int c = from; c <= kCols; ++c) {
            if (base && w[c - 1] == base[c - 1]) continue;
            bytes += move(c, r, w, a);
            a.col = c;
            a.row = r;
            bytes += cell(w, c, a);
            if (a.col == 0) return bytes;
            c = a.col - 1;
        }
        return bytes;
    }

    // One cell where the cursor stands, with the equal cells after it as a REP where that is shorter.
    std::size_t cell(const Cell* w, int c, At& a) const {
        std::size_t bytes = sgr(a.pen, w[c - 1]) + glyph_size(w[c - 1].ch);
        int same = 0;
        if (t_.caps.repeat)
            while (c + same < kCols && w[c + same] == w[c - 1]) ++same;
        if (same > 0 && 3 + digits(same) < same * glyph_size(w[c - 1].ch)) {
            bytes += 3 + digits(same);
            c += same;
        }
        a.col = c < kCols ? c + 1 : 0;
        return bytes;
    }

    const Terminal& t_;
    std::array<int, 16> fg_size_{}, bg_size_{};
    std::array<Cell, kRows * kCols> shown_{};
    bool known_ = false;
    At at_;
    int visible_ = -1;
};

struct Totals {
    std::size_t frames = 0;  // frames the renderer sent anything for
    std::size_t estimate = 0;
    std::size_t ours = 0;       // to a terminal that does not say it has synchronized output
    std::size_t ours_sync = 0;  // to one that does
    std::size_t bracketed = 0;  // frames sent inside the brackets
    std::size_t curses = 0;
    std::size_t differing = 0;  // frames after which the streams showed different screens
};

Totals render(const Terminal& t, const std::vector<Shown>& states, const std::string& dump_dir,
              const std::string& name) {
    Totals total;
    terminal::Renderer renderer(t.truecolor, t.caps), synced(t.truecolor, t.caps);
    synced.set_synchronized_output(true);
    Estimate estimate(t);
    Curses curses(t);
    Vt ours_vt, synced_vt, curses_vt;
    for (Vt* vt : {&ours_vt, &synced_vt}) vt->feed("\x1b[?7l");  // the program turns autowrap off first
    std::string ours_all, curses_all;
    for (const Shown& s : states) {
        std::string_view ours = renderer.frame(s.screen, s.waiting_for_key, s.bell);
        std::string_view ours_sync = synced.frame(s.screen, s.waiting_for_key, s.bell);
        std::string theirs = curses.frame(s);
        total.estimate += estimate.frame(s);
        total.frames += !ours.empty();
        total.ours += ours.size();
        total.ours_sync += ours_sync.size();
        total.bracketed += ours_sync.starts_with("\x1b[?2026h");
        total.curses += theirs.size();
        ours_vt.feed(ours);
        synced_vt.feed(ours_sync);
        curses_vt.feed(theirs);
        total.differing += !same_screen(ours_vt, curses_vt, s.waiting_for_key, t.truecolor) ||
                           !same_screen(synced_vt, curses_vt, s.waiting_for_key, t.truecolor);
        ours_all += ours;
        curses_all += theirs;
    }
    if (!dump_dir.empty()) {
        std::string prefix = dump_dir + "/" + name + "-" + t.term;
        std::ofstream(prefix + "-lurmeta.bin", std::ios::binary) << ours_all;
        std::ofstream(prefix + "-ncurses.bin", std::ios::binary) << curses_all;
    }
    return total;
}

// The time frames take to make, in microseconds: the renderer's frame(), and ncurses drawing the
// cells and refreshing. Each state's time is its median over rounds of the whole sequence.
struct Cost {
    double mean_us = 0;     // over all states, unchanged ones included
    double slowest_us = 0;  // the slowest state (a whole new screen)
};

std::pair<Cost, Cost> frame_cost(const Terminal& t, const std::vector<Shown>& states) {
    constexpr int kRounds = 21;
    std::vector<std::vector<double>> ours_us(states.size()), curses_us(states.size());
    std::size_t bytes = 0;  // used below, so that no frame can be optimised away
    for (int k = 0; k < kRounds; ++k) {
        terminal::Renderer renderer(t.truecolor, t.caps);
        Curses curses(t);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const Shown& s = states[i];
            auto start = bench::Clock::now();
            bytes += renderer.frame(s.screen, s.waiting_for_key, s.bell).size();
            auto middle = bench::Clock::now();
            bytes += curses.frame(s).size();
            ours_us[i].push_back(bench::us_between(start, middle));
            curses_us[i].push_back(bench::us_between(middle, bench::Clock::now()));
        }
    }
    auto summary = [&](const std::vector<std::vector<double>>& per_state) {
        Cost c;
        for (const auto& times : per_state) {
            double median = bench::stats(times).median;
            c.mean_us += median / static_cast<double>(per_state.size());
            c.slowest_us = std::max(c.slowest_us, median);
        }
        return c;
    };
    if (bytes == 0) return {};
    return {summary(ours_us), summary(curses_us)};
}

double ratio(std::size_t a, std::size_t b) { return static_cast<double>(a) / static_cast<double>(b); }

void print(const char* sequence, const Terminal& t, std::size_t states, const Totals& x) {
    std::printf("%-12s %-15s %6zu %6zu %9zu %9zu %6.3f %9zu %6.3f %5zu %9zu %6.3f\n", sequence, t.name, states,
                x.frames, x.estimate, x.ours, ratio(x.ours, x.estimate), x.ours_sync, ratio(x.ours_sync, x.estimate),
                x.bracketed, x.curses, ratio(x.ours, x.curses));
}

// The 24-bit entry, compiled into a directory of its own, which ncurses then reads before the
// system's.
bool prepare_terminfo(const std::string& dir) {
    std::string source = dir + "/direct.ti";
    std::ofstream(source) << kDirectTermSource;
    std::string command = "tic -x -o '" + dir + "/terminfo' '" + source + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    setenv("TERMINFO", (dir + "/terminfo").c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dump_dir = argc > 1 ? argv[1] : "";
    if (!std::setlocale(LC_ALL, "C.UTF-8")) {  // ncurses writes UTF-8 only in a UTF-8 locale
        std::fprintf(stderr, "bytes_vs_ncurses: the C.UTF-8 locale is missing\n");
        return 1;
    }
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    if (!prepare_terminfo(dir)) {
        std::fprintf(stderr, "bytes_vs_ncurses: tic cannot compile the 24-bit terminal entry\n");
        return 1;
    }

    int code = 0;
    std::vector<Shown> frames = bench::record_session(dir, code);
    scenario::Run run = scenario::run(dir, bench::session_keys());
    if (code != 0 || run.exit_code != 0) {
        std::fprintf(stderr, "bytes_vs_ncurses: the session did not end at the menu (exit %d, %d)\n", code,
                     run.exit_code);
        return 1;
    }
    std::vector<Shown> waits;
    for (const console::Screen& s : run.waits) waits.push_back({s, true, false});

    std::printf("Bytes to the terminal for the scripted session\n");
    std::printf("%-12s %-15s %6s %6s %9s %9s %6s %9s %6s %5s %9s %6s\n", "sequence", "terminal", "states", "frames",
                "estimate", "lurmeta", "/est", "with sync", "/est", "brkts", "ncurses", "l/nc");
    std::size_t differing = 0;
    for (const Terminal& t : kTerminals) {
        Totals at_waits = render(t, waits, dump_dir, "waits"), at_frames = render(t, frames, dump_dir, "frames");
        print("key waits", t, waits.size(), at_waits);
        print("every frame", t, frames.size(), at_frames);
        differing += at_waits.differing + at_frames.differing;
    }
    std::printf("(frames: states that sent anything; with sync: to a terminal that answered yes to the\n"
                " query for synchronized output, brkts of its frames bracketed; l/nc: lurmeta without\n"
                " sync against ncurses)\n");
    std::printf("frames after which lurmeta's and ncurses's streams showed different screens: %zu\n\n", differing);
    auto [ours, theirs] = frame_cost(kTerminals[0], frames);
    std::printf("Time to make a frame, every-frame sequence, 16 colours, microseconds\n");
    std::printf("%-12s %9s %9s\n", "", "mean", "slowest");
    std::printf("%-12s %9.1f %9.1f\n", "lurmeta", ours.mean_us, ours.slowest_us);
    std::printf("%-12s %9.1f %9.1f\n", "ncurses", theirs.mean_us, theirs.slowest_us);
    std::filesystem::remove_all(dir);
    return differing == 0 ? 0 : 1;
}
