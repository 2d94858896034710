// The renderer's frames, read back through a real terminal emulator (libvterm).
#include <gtest/gtest.h>
#include <vterm.h>

#include "console/codepage.h"
#include "backends/terminal/renderer.h"

namespace {

using console::Renderer;
using console::Screen;

// A libvterm screen of 80 x 25 that frames are fed into.
class Vt {
public:
    Vt() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Vt() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int col, int row) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    char32_t glyph(int col, int row) {
        auto c = cell(col, row);
        return c.chars[0] ? c.chars[0] : U' ';
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

TEST(Renderer, FramesShowTheModelAndOnlyChangesAreSent) {
    Screen s;
    s.set_mode(2);
    s.attr = 0x1E;  // yellow on blue
    s.go_to(10, 5);
    s.write("Hi \x80\xDA\x01");  // ASCII, alef, a box corner, a control byte
    Renderer r(false);
    Vt vt;
    std::string first = r.frame(s, true, false);
    EXPECT_TRUE(first.starts_with("\x1b[?2026h"));
    EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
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
    std::string second = r.frame(s, true, false);
    EXPECT_LT(second.size(), 40u);
    vt.feed(second);
    EXPECT_EQ(vt.glyph(12, 5), U'!');
    EXPECT_EQ(vt.glyph(11, 5), U'i');
}

TEST(Renderer, NoRawByteOfTheModelReachesTheTerminal) {
    Screen s;
    s.set_mode(2);
    for (int b = 0; b < 256; ++b) s.put(static_cast<uint8_t>(b == 7 || b == 8 || b == 10 || b == 13 ? 'x' : b));
    std::string frame = Renderer(false).frame(s, false, false);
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
    for (char ch : stripped)
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\r' && ch != '\n') << int(ch);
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
                static const uint8_t kRed[16] = {0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF};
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

TEST(Renderer, ARepaintAfterInvalidateClearsAndRedraws) {
    Screen s;
    s.set_mode(2);
    s.attr = 0x40;
    s.clear();
    s.write("x");
    Renderer r(false);
    Vt vt;
    vt.feed("garbage everywhere");
    vt.feed(r.frame(s, false, false));
    r.invalidate();
    std::string again = r.frame(s, false, false);
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    vt.feed("\x1b[0m\x1b[2J");  // what a notice in between leaves: default colours
    vt.feed(again);
    EXPECT_EQ(vt.glyph(1, 1), U'x');
    EXPECT_EQ(vt.glyph(2, 1), U' ');
    EXPECT_EQ(vt.cell(80, 25).bg.indexed.idx, 1);  // red background everywhere
}

TEST(Renderer, RepeatedCellsAreSentAsOneCharacterAndACount) {
    Screen s;
    s.set_mode(2);
    s.go_to(1, 2);
    s.write(std::string(78, '\xC4') + "ab");  // a frame edge, then two letters
    s.go_to(5, 3);
    s.write("xxxxxy");
    Renderer plain(false), repeating(false, true);
    std::string with = repeating.frame(s, false, false), without = plain.frame(s, false, false);
    EXPECT_LT(with.size() + 150, without.size());
    Vt a, b;
    a.feed(with);
    b.feed(without);
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 80; ++col)
            EXPECT_EQ(a.glyph(col, row), b.glyph(col, row)) << col << "," << row;
    EXPECT_EQ(a.glyph(80, 2), U'b');
    EXPECT_EQ(a.glyph(10, 3), U'y');
}

}  // namespace
