// The renderer's frames, read back through a real terminal emulator (libvterm).
#include <gtest/gtest.h>
#include <vterm.h>

#include <regex>

#include "console/codepage.h"
#include "console/colours.h"
#include "backends/terminal/renderer.h"

namespace {

using console::Screen;
using terminal::Renderer;
using terminal::TerminalCaps;

// A libvterm screen of 80 x 25 that frames are fed into.
class Vt {
public:
    Vt() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int col, int row) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    char32_t glyph(int col, int row) {
        auto c = cell(col, row);
        return c.chars[0] ? c.chars[0] : U' ';
    }

    // Every way the terminal differs from the screen model: glyphs, backgrounds, and the
    // foreground and blink of cells that are not blank.
    std::vector<std::string> differences(const Screen& s, bool truecolor) {
        std::vector<std::string> out;
        int step = s.cols() == 40 ? 2 : 1;
        for (int row = 1; row <= console::kRows; ++row) {
            for (int col = 1; col <= s.cols(); ++col) {
                const console::Cell& m = s.at(col, row);
                char32_t want = console::kGlyph[m.ch];
                for (int k = 0; k < step; ++k) {
                    int tc = (col - 1) * step + 1 + k;
                    auto c = cell(tc, row);
                    std::string at = std::to_string(tc) + "," + std::to_string(row) + ": ";
                    char32_t g = c.chars[0] ? c.chars[0] : U' ';
                    if (g != (k ? U' ' : want)) out.push_back(at + "glyph " + std::to_string(g));
                    if (!same_colour(c.bg, (m.attr >> 4) & 7, false, truecolor)) out.push_back(at + "background");
                    if (g != U' ' && !same_colour(c.fg, m.attr & 15, true, truecolor)) out.push_back(at + "foreground");
                    if (g != U' ' && c.attrs.blink != ((m.attr & 0x80) != 0)) out.push_back(at + "blink");
                }
            }
        }
        return out;
    }

private:
    static bool same_colour(const VTermColor& c, int pc, bool foreground, bool truecolor) {
        if (truecolor) {
            const console::PcColour& k = console::kColours[pc];
            return VTERM_COLOR_IS_RGB(&c) && c.rgb.red == k.r && c.rgb.green == k.g && c.rgb.blue == k.b;
        }
        int want = console::kColours[pc].ansi + (foreground && pc >= 8 ? 8 : 0);
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == want;
    }

    VTerm* vt_;
    VTermScreen* screen_;
};

// A screen of several colours: blanks of other backgrounds inside a row and at its end, a box,
// text, a blinking word, Hebrew and a row without a blank; and a second one that differs in almost every cell, as when
// the program clears the screen in another colour.
Screen busy_screen() {
    Screen s;
    s.set_mode(2);
    s.attr = 0x1E;
    s.clear();
    for (int row = 3; row <= 20; ++row) {
        s.attr = static_cast<uint8_t>(row % 2 ? 0x4F : 0x20);
        s.go_to(10, row);
        s.write(std::string(40, row == 3 || row == 20 ? '\xCD' : ' '));
        s.attr = 0x70;
        s.go_to(70, row);
        s.write("   ");
    }
    s.attr = 0x0C;
    s.go_to(12, 8);
    s.write("Some words \x80\x81\x82 and more");
    s.attr = 0x8E;
    s.go_to(1, 25);
    s.write("blink");
    s.attr = 0x13;
    s.go_to(1, 2);
    s.write(std::string(80, '\xC4'));  // a row without a blank
    return s;
}

Screen cleared_screen() {
    Screen s;
    s.set_mode(2);
    s.attr = 0x5A;
    s.clear();
    s.go_to(30, 12);
    s.write("cleared");
    return s;
}

// Whether bytes hold an erase of the display (CSI J in any form), which tmux and VTE push into
// the scrollback when it erases everything.
bool erases_display(const std::string& bytes) {
    static const std::regex kEd("\x1b\\[[0-9;]*J");
    return std::regex_search(bytes, kEd);
}

bool erases_anything(const std::string& bytes) {
    static const std::regex kErase("\x1b\\[[0-9;]*[JKX]");
    return std::regex_search(bytes, kErase);
}

std::size_t count(const std::string& bytes, const std::string& what) {
    std::size_t n = 0;
    for (auto at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

TEST(Renderer, FramesShowTheModelAndOnlyChangesAreSent) {
    Screen s;
    s.set_mode(2);
    s.attr = 0x1E;  // yellow on blue
    s.go_to(10, 5);
    s.write("Hi \x80\xDA\x01");  // ASCII, alef, a box corner, a control byte
    Renderer r(false);
    Vt vt;
    std::string first(r.frame(s, true, false));
    vt.feed(first);
    const char32_t want[] = {U'H', U'i', U' ', U'\u05D0', U'\u250C', U'\u263A'};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(vt.glyph(10 + k, 5), want[k]) << k;
    auto c = vt.cell(10, 5);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
    EXPECT_EQ(c.fg.indexed.idx, 11);  // PC 14 is ANSI bright yellow (90 + 3)
    EXPECT_EQ(c.bg.indexed.idx, 4);   // PC 1 is ANSI blue

    EXPECT_EQ(r.frame(s, true, false), "");  // nothing changed: nothing sent
    s.go_to(12, 5);
    s.write("!");
    std::string second(r.frame(s, true, false));
    EXPECT_LT(second.size(), 40u);
    vt.feed(second);
    EXPECT_EQ(vt.glyph(12, 5), U'!');
    EXPECT_EQ(vt.glyph(11, 5), U'i');
}

TEST(Renderer, NoRawByteOfTheModelReachesTheTerminal) {
    Screen s;
    s.set_mode(2);
    for (int b = 0; b < 256; ++b) s.put(static_cast<uint8_t>(b == 7 || b == 8 || b == 10 || b == 13 ? 'x' : b));
    std::string frame(Renderer(false).frame(s, false, false));
    // Apart from the renderer's own escape sequences, no control byte is sent.
    std::string stripped;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] == '\x1b') {
            ++i;
            while (i < frame.size() && !(frame[i] >= 0x40 && frame[i] <= 0x7E && frame[i] != '[')) ++i;
            continue;
        }
        stripped += frame[i];
    }
    for (char ch : stripped) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\r' && ch != '\n') << int(ch);
}

TEST(Renderer, FortyColumnCellsAreTwoTerminalCellsWide) {
    Screen s;
    s.set_mode(1);
    s.attr = 0x70;
    s.go_to(2, 1);
    s.write("ab");
    Vt vt;
    Renderer r(true);
    vt.feed(r.frame(s, true, false));
    EXPECT_EQ(vt.glyph(3, 1), U'a');
    EXPECT_EQ(vt.glyph(4, 1), U' ');
    EXPECT_EQ(vt.glyph(5, 1), U'b');
    auto c = vt.cell(4, 1);
    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&c.bg));  // 24-bit colour: the VGA palette
    EXPECT_EQ(c.bg.rgb.red, 0xAA);
}

TEST(Renderer, EveryAttributeComesOutInItsColours) {
    for (bool truecolor : {false, true}) {
        Screen s;
        s.set_mode(2);
        for (int a = 0; a < 128; ++a) {
            s.attr = static_cast<uint8_t>(a);
            s.go_to(1 + a % 64, 1 + a / 64);
            s.put('#');
        }
        Vt vt;
        vt.feed(Renderer(truecolor).frame(s, false, false));
        for (int a = 0; a < 128; ++a) {
            auto c = vt.cell(1 + a % 64, 1 + a / 64);
            int fg = a & 15, bg = a >> 4;
            if (truecolor) {
                static const uint8_t kRed[16] = {0,    0,    0,    0,    0xAA, 0xAA, 0xAA, 0xAA,
                                                 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF};
                EXPECT_EQ(c.fg.rgb.red, kRed[fg]) << a;
                EXPECT_EQ(c.bg.rgb.red, kRed[bg]) << a;
            } else {
                static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
                EXPECT_EQ(c.fg.indexed.idx, kAnsi[fg & 7] + (fg >= 8 ? 8 : 0)) << a;
                EXPECT_EQ(c.bg.indexed.idx, kAnsi[bg]) << a;
            }
        }
    }
}

// A repaint (the first frame, or one after a size notice or a stop) and a frame that changes
// nearly everything overwrite the rows in place: no erase of the display, which would fill the
// scrollback of tmux and VTE, and the screen is the model's on every kind of terminal. Where the
// terminal erases in the current colour, each row of a repaint is erased whole (which also gives
// the row VTE's bidirectional flags afresh); where it does not, nothing is erased at all.
TEST(Renderer, RepaintsOverwriteTheRowsAndNeverEraseTheDisplay) {
    struct Case {
        const char* name;
        bool truecolor;
        TerminalCaps caps;
    };
    const Case cases[] = {
        {"bce and rep, 16 colours", false, {.repeat = true, .back_colour_erase = true}},
        {"bce and rep, 24-bit", true, {.repeat = true, .back_colour_erase = true}},
        {"bce only", false, {.repeat = false, .back_colour_erase = true}},
        {"rep only", false, {.repeat = true, .back_colour_erase = false}},
        {"neither", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool bce = c.caps.back_colour_erase;
        Renderer r(c.truecolor, c.caps);
        Vt vt;
        for (int line = 0; line < 30; ++line)  // what the shell left, in its own colours
            vt.feed("\x1b[0;4" + std::to_string(line % 8) + "mthe shell was here " + std::to_string(line) + "\r\n");
        vt.feed("\x1b[0m\x1b[?7l");
        const Screen busy = busy_screen(), cleared = cleared_screen();

        std::string first(r.frame(busy, false, false));
        vt.feed(first);
        EXPECT_EQ(vt.differences(busy, c.truecolor), std::vector<std::string>{});
        std::string most(r.frame(cleared, false, false));
        vt.feed(most);
        EXPECT_EQ(vt.differences(cleared, c.truecolor), std::vector<std::string>{});

        r.invalidate();
        vt.feed("\x1b[0;47;31m\x1b[2Jsomething in between");  // as a size notice leaves it
        std::string again(r.frame(cleared, false, false));
        vt.feed(again);
        EXPECT_EQ(vt.differences(cleared, c.truecolor), std::vector<std::string>{});

        for (const std::string* f : {&first, &most, &again}) {
            EXPECT_FALSE(erases_display(*f));
            if (!bce) {
                EXPECT_FALSE(erases_anything(*f));
            }
        }
        if (bce) {
            EXPECT_EQ(count(first, "\x1b[2K"), 25u);
            EXPECT_EQ(count(again, "\x1b[2K"), 25u);
        }
    }
}

// Synchronized-output brackets go only to a terminal that said it has the mode, and only around
// frames that change more than one row or come at a key read: an animation's frame within one row
// cannot tear visibly and is sent bare.
TEST(Renderer, SynchronizedOutputOnlyWhenKnownAndOnlyAroundFramesOfSeveralRows) {
    constexpr std::string_view kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";
    auto bracketed = [&](const std::string& f) { return f.starts_with(kBegin) && f.ends_with(kEnd); };
    Screen s = busy_screen();

    Renderer unknown(false, {.repeat = true, .back_colour_erase = true});
    EXPECT_EQ(unknown.frame(s, true, false).find("2026"), std::string::npos);

    Renderer r(false, {.repeat = true, .back_colour_erase = true});
    r.set_synchronized_output(true);
    Vt vt;
    std::string first(r.frame(s, true, false));
    EXPECT_TRUE(bracketed(first));
    EXPECT_EQ(count(first, std::string(kBegin)), 1u);
    vt.feed(first);

    s.go_to(12, 8);
    s.write("Other");  // one row, in an animation (no key read)
    std::string one_row(r.frame(s, false, false));
    EXPECT_FALSE(one_row.empty());
    EXPECT_EQ(one_row.find("2026"), std::string::npos);
    vt.feed(one_row);

    s.write("!");  // one row at a key read, as a typed character's echo
    std::string echo(r.frame(s, true, false));
    EXPECT_TRUE(bracketed(echo));
    vt.feed(echo);

    s.go_to(12, 9);
    s.write("two");
    s.go_to(12, 10);
    s.write("rows");
    std::string two_rows(r.frame(s, true, false));
    EXPECT_TRUE(bracketed(two_rows));
    vt.feed(two_rows);
    EXPECT_EQ(vt.differences(s, false), std::vector<std::string>{});

    EXPECT_EQ(r.frame(s, false, false), "\x1b[?25l");  // the cursor hidden: no cells, no brackets
    EXPECT_EQ(r.frame(s, false, false), "");
    EXPECT_EQ(r.frame(s, true, true), "\x1b[?25h\a");
}

TEST(Renderer, RepeatedCellsAreSentAsOneCharacterAndACount) {
    Screen s;
    s.set_mode(2);
    s.go_to(1, 2);
    s.write(std::string(78, '\xC4') + "ab");  // a frame edge, then two letters
    s.go_to(5, 3);
    s.write("xxxxxy");
    Renderer plain(false), repeating(false, {.repeat = true});
    std::string with(repeating.frame(s, false, false)), without(plain.frame(s, false, false));
    EXPECT_LT(with.size(), without.size());
    Vt a, b;
    a.feed(with);
    b.feed(without);
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(a.glyph(col, row), b.glyph(col, row)) << col << "," << row;
    EXPECT_EQ(a.glyph(80, 2), U'b');
    EXPECT_EQ(a.glyph(10, 3), U'y');
}

// A row's last run of blanks is erased from where it begins, however far before the row's middle
// that is: no cell of it is written, and the terminal shows it blank.
TEST(Renderer, ALongTailOfBlanksIsErasedFromItsStart) {
    Screen s;
    s.set_mode(2);
    s.attr = 0x07;
    s.go_to(1, 2);
    s.write(std::string(80, '#'));
    Renderer r(false, {.repeat = true, .back_colour_erase = true});
    Vt vt;
    vt.feed(r.frame(s, false, false));
    s.go_to(3, 2);
    s.write(std::string(78, ' '));  // "##" and 78 blanks
    std::string frame(r.frame(s, false, false));
    vt.feed(frame);
    EXPECT_EQ(vt.differences(s, false), std::vector<std::string>{});
    EXPECT_TRUE(erases_anything(frame)) << frame;
    EXPECT_EQ(frame.find(' '), std::string::npos) << frame;
}

}  // namespace

// Frames after frames of screens that change by runs of cells here and there (blanks and glyphs in
// every colour, runs that cross the middle of the row and reach its end, now and then a switch to
// 40 columns and back, a repaint): after each frame the terminal shows the model, on every kind of
// terminal. The row's runs are kept as bits in two words, so runs across column 64 are among them.
TEST(Renderer, ManyFramesOfRunsAndColoursStayWhatTheModelShows) {
    const TerminalCaps kinds[] = {
        {.repeat = true, .back_colour_erase = true}, {.repeat = true}, {.back_colour_erase = true}, {}};
    for (bool truecolor : {false, true}) {
        for (const TerminalCaps& caps : kinds) {
            SCOPED_TRACE(std::string(truecolor ? "24-bit" : "16 colours") + (caps.repeat ? ", rep" : "") +
                         (caps.back_colour_erase ? ", bce" : ""));
            uint32_t seed = 12345;
            auto next = [&](uint32_t n) {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) % n;
            };
            Renderer r(truecolor, caps);
            r.set_synchronized_output(next(2) == 0);
            Vt vt;
            vt.feed("\x1b[?7l");  // the program turns autowrap off first
            Screen s;
            s.set_mode(2);
            for (int frame = 0; frame < 1000; ++frame) {
                if (next(40) == 0) s.set_mode(s.mode() == 1 ? 2 : 1);
                if (next(60) == 0) r.invalidate();
                for (int runs = static_cast<int>(next(6)); runs > 0; --runs) {
                    s.attr = static_cast<uint8_t>(next(256));
                    int col = 1 + static_cast<int>(next(static_cast<uint32_t>(s.cols())));
                    int len = 1 + static_cast<int>(next(static_cast<uint32_t>(s.cols() - col + 1)));
                    const uint8_t glyphs[] = {' ', ' ', 'a', 'Z', 0xC4, 0x80, 0x00, '.'};
                    uint8_t ch = glyphs[next(8)];
                    s.go_to(col, 1 + static_cast<int>(next(console::kRows)));
                    for (int k = 0; k < len; ++k) s.put(next(5) == 0 ? glyphs[next(8)] : ch);
                }
                vt.feed(r.frame(s, next(2) == 0, false));
                ASSERT_EQ(vt.differences(s, truecolor), std::vector<std::string>{}) << "frame " << frame;
            }
        }
    }
}
