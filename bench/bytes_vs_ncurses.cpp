// Bytes sent to the terminal for one scripted session: the program's renderer beside ncurses
// drawing the very same screens on the same terminal type (xterm-256color). Both byte streams are
// played into a terminal emulator (libvterm) frame by frame, and must show the same cells, or the
// comparison would not be fair.
//
// usage: bytes_vs_ncurses [DIR]   (with DIR, both byte streams are also written there)
#define NCURSES_WIDECHAR 1

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/pty.h"
#include "bench/session.h"
#include "console/codepage.h"
#include "console/colors.h"
#include "backends/terminal/renderer.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

using bench::Shown;

constexpr char kTerm[] = "xterm-256color";
constexpr std::size_t kBracketBytes = 16;  // CSI ? 2026 h and CSI ? 2026 l around each frame

// ncurses colour number of PC colour n: the same ANSI index the renderer sends, 8-15 bright.
short curses_colour(int n) { return static_cast<short>(console::kColours[n].ansi + (n >= 8 ? 8 : 0)); }

// The colour pair of a PC attribute: one pair for each foreground and background.
short pair_of(uint8_t attr) { return static_cast<short>(1 + (attr & 0x0F) + 16 * ((attr >> 4) & 0x07)); }

// ncurses on a terminal of kTerm whose output goes to a temporary file, so that every byte it
// writes can be counted frame by frame.
class Curses {
public:
    Curses() {
        setenv("LINES", "25", 1);  // a file has no size to ask for
        setenv("COLUMNS", "80", 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        if (!out_ || !in_) throw std::runtime_error("cannot open the files for ncurses");
        screen_ = newterm(kTerm, out_, in_);
        if (!screen_) throw std::runtime_error(std::string("ncurses does not know ") + kTerm);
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
                init_pair(pair_of(static_cast<uint8_t>(fg | bg << 4)), curses_colour(fg), curses_colour(bg));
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
        for (int r = 1; r <= console::kRows; ++r) {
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
    Vt() : vt_(vterm_new(console::kRows, console::Renderer::kCols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    Vt(const Vt&) = delete;
    Vt& operator=(const Vt&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // What a cell shows: its glyph, its colours as indexes (default colours as ncurses assumes
    // them: 7 on 0) and blink. A blank shows only its background.
    std::string look(int row, int col) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        uint32_t glyph = c.chars[0] ? c.chars[0] : ' ';
        int fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? 7 : VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
        int bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? 0 : VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
        if (glyph == ' ') return "  " + std::to_string(bg);
        return std::to_string(glyph) + " " + std::to_string(fg) + " " + std::to_string(bg) + (c.attrs.blink ? " b" : "");
    }

    std::pair<int, int> cursor() {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return {p.row, p.col};
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// Whether two emulators show the same screen, and the cursor in the same place when it is shown.
bool same_screen(Vt& a, Vt& b, bool cursor_shown) {
    if (cursor_shown && a.cursor() != b.cursor()) return false;
    for (int row = 0; row < console::kRows; ++row)
        for (int col = 0; col < console::Renderer::kCols; ++col)
            if (a.look(row, col) != b.look(row, col)) return false;
    return true;
}

struct Totals {
    std::size_t frames = 0;  // frames that sent anything
    std::size_t ours = 0;
    std::size_t curses = 0;
    std::size_t ours_bracketless = 0;
    std::size_t differing = 0;  // frames after which the two streams showed different screens
};

Totals render(const std::vector<Shown>& states, const std::string& dump_dir, const std::string& name) {
    Totals t;
    console::Renderer renderer(false, true);  // xterm-256color: 16 colours, REP known
    Curses curses;
    Vt ours_vt, curses_vt;
    ours_vt.feed("\x1b[?7l");  // the program turns autowrap off before its first frame
    std::string ours_all, curses_all;
    for (const Shown& s : states) {
        std::string ours = renderer.frame(s.screen, s.waiting_for_key, s.bell);
        std::string theirs = curses.frame(s);
        t.ours += ours.size();
        t.curses += theirs.size();
        if (!ours.empty()) {
            ++t.frames;
            t.ours_bracketless += ours.size() - kBracketBytes;
        }
        ours_vt.feed(ours);
        curses_vt.feed(theirs);
        t.differing += !same_screen(ours_vt, curses_vt, s.waiting_for_key);
        ours_all += ours;
        curses_all += theirs;
    }
    if (!dump_dir.empty()) {
        std::ofstream(dump_dir + "/" + name + "-lurmeta.bin", std::ios::binary) << ours_all;
        std::ofstream(dump_dir + "/" + name + "-ncurses.bin", std::ios::binary) << curses_all;
    }
    return t;
}

// The time frames take to make, in microseconds: the renderer's frame(), and ncurses drawing the
// cells and refreshing. Each state's time is its median over rounds of the whole sequence.
struct Cost {
    double mean_us = 0;     // over all states, unchanged ones included
    double slowest_us = 0;  // the slowest state (a whole new screen)
};

std::pair<Cost, Cost> frame_cost(const std::vector<Shown>& states) {
    constexpr int kRounds = 21;
    std::vector<std::vector<double>> ours_us(states.size()), curses_us(states.size());
    std::size_t bytes = 0;  // used below, so that no frame can be optimised away
    for (int k = 0; k < kRounds; ++k) {
        console::Renderer renderer(false, true);
        Curses curses;
        for (std::size_t i = 0; i < states.size(); ++i) {
            const Shown& s = states[i];
            int64_t start = bench::now_ns();
            bytes += renderer.frame(s.screen, s.waiting_for_key, s.bell).size();
            int64_t middle = bench::now_ns();
            bytes += curses.frame(s).size();
            ours_us[i].push_back(static_cast<double>(middle - start) / 1000.0);
            curses_us[i].push_back(static_cast<double>(bench::now_ns() - middle) / 1000.0);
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

void print(const char* name, std::size_t states, const Totals& t) {
    std::printf("%-12s %6zu %7zu %9zu %9zu %7.3f %14zu %7.3f\n", name, states, t.frames, t.ours, t.curses,
                static_cast<double>(t.ours) / static_cast<double>(t.curses), t.ours_bracketless,
                static_cast<double>(t.ours_bracketless) / static_cast<double>(t.curses));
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

    int code = 0;
    std::vector<Shown> frames = bench::record_session(dir, code);
    scenario::Run run = scenario::run(dir, bench::session_keys());
    std::filesystem::remove_all(dir);
    if (code != 0 || run.exit_code != 0) {
        std::fprintf(stderr, "bytes_vs_ncurses: the session did not end at the menu (exit %d, %d)\n", code,
                     run.exit_code);
        return 1;
    }
    std::vector<Shown> waits;
    for (const console::Screen& s : run.waits) waits.push_back({s, true, false});

    Totals at_waits = render(waits, dump_dir, "waits"), at_frames = render(frames, dump_dir, "frames");
    std::printf("Bytes to the terminal for the scripted session, TERM=%s\n", kTerm);
    std::printf("%-12s %6s %7s %9s %9s %7s %14s %7s\n", "sequence", "states", "frames", "lurmeta", "ncurses",
                "ratio", "lurmeta-nosync", "ratio");
    print("key waits", waits.size(), at_waits);
    print("every frame", frames.size(), at_frames);
    std::printf("(frames: states that sent anything; lurmeta-nosync: without the 16 bytes of\n"
                " synchronized-output brackets per frame, which ncurses does not send)\n");
    std::printf("frames after which the two streams showed different screens: %zu\n\n",
                at_waits.differing + at_frames.differing);
    auto [ours, theirs] = frame_cost(frames);
    std::printf("Time to make a frame, every-frame sequence, microseconds\n");
    std::printf("%-12s %9s %9s\n", "", "mean", "slowest");
    std::printf("%-12s %9.1f %9.1f\n", "lurmeta", ours.mean_us, ours.slowest_us);
    std::printf("%-12s %9.1f %9.1f\n", "ncurses", theirs.mean_us, theirs.slowest_us);
    return at_waits.differing + at_frames.differing == 0 ? 0 : 1;
}
