// The screen model's write algorithm and modes, and the page frame drawn on it.
#include <gtest/gtest.h>

#include "console/console.h"
#include "backends/headless/headless.h"
#include "drill/furniture/furniture.h"

namespace {

using console::Screen;

TEST(Screen, WriteAlgorithm) {
    struct Case {
        const char* name;
        int mode;
        int col, row;
        std::string text;
        int end_col, end_row;
        std::string row_text;  // what the start row holds afterwards, from column 1 (prefix)
    };
    const Case cases[] = {
        {"plain text", 2, 3, 2, "abc", 6, 2, "  abc"},
        {"bell leaves the cursor", 2, 3, 2, "a\ab", 5, 2, "  ab"},
        {"backspace, not below column 1", 2, 2, 2, "\b\b\bx", 2, 2, "x"},
        {"backspace then overwrite", 2, 1, 2, "ab\bc", 3, 2, "ac"},
        {"carriage return", 2, 5, 2, "ab\rc", 2, 2, "c   ab"},
        {"line feed keeps the column", 2, 5, 2, "a\nb", 7, 3, "    a"},
        {"wrap at the last column", 2, 79, 2, "abc", 2, 3, ""},
        {"40 columns wrap at 40", 1, 39, 2, "abc", 2, 3, ""},
    };
    for (const Case& c : cases) {
        Screen s;
        s.set_mode(c.mode);
        s.go_to(c.col, c.row);
        s.write(c.text);
        EXPECT_EQ(s.col(), c.end_col) << c.name;
        EXPECT_EQ(s.row(), c.end_row) << c.name;
        std::string row;
        for (int k = 1; k <= static_cast<int>(c.row_text.size()); ++k) row += static_cast<char>(s.at(k, c.row).ch);
        EXPECT_EQ(row, c.row_text) << c.name;
    }
}

// A long write is taken in runs of glyphs many at a time: it must leave the screen as the same
// bytes put one at a time do, wherever a control byte falls in it and wherever the row ends.
TEST(Screen, AWriteIsItsBytesOneAtATime) {
    for (int mode : {1, 2}) {
        for (int col : {1, 30, 70}) {
            for (char control : {'\a', '\b', '\n', '\r'}) {
                for (std::size_t at = 0; at <= 40; ++at) {
                    std::string text = "The quick brown fox jumps over the lazy dog, twice over";
                    text.insert(at, 1, control);
                    Screen whole, bytewise;
                    for (Screen* s : {&whole, &bytewise}) {
                        s->set_mode(mode);
                        s->attr = 0x1E;
                        s->go_to(std::min(col, s->cols()), 24);
                    }
                    whole.write(text);
                    for (char c : text) bytewise.put(static_cast<uint8_t>(c));
                    ASSERT_EQ(whole.dump(), bytewise.dump()) << "mode " << mode << ", column " << col << ", byte "
                                                             << int(control) << " at " << at;
                }
            }
        }
    }
}

TEST(Screen, ScrollsAtRowTwentyFiveInBothModes) {
    for (int mode : {1, 2}) {
        Screen s;
        s.set_mode(mode);
        s.go_to(1, 1);
        s.write("top");
        s.go_to(1, 25);
        s.attr = 0x1E;
        s.write(std::string(static_cast<std::size_t>(s.cols()), 'x'));  // a full last row scrolls once
        EXPECT_EQ(s.col(), 1) << mode;
        EXPECT_EQ(s.row(), 25) << mode;
        EXPECT_EQ(s.at(1, 24).ch, 'x') << mode;
        EXPECT_EQ(s.at(1, 1).ch, ' ') << mode;  // "top" scrolled away
        EXPECT_EQ(s.at(1, 25).attr, 0x1E) << mode;  // the new row takes the current attribute
    }
}

TEST(Screen, PositionsOffTheScreenAreIgnored) {
    Screen s;
    s.set_mode(1);
    s.go_to(5, 6);
    for (auto [c, r] : {std::pair{0, 1}, {41, 1}, {1, 0}, {3, 26}, {-1, -1}}) s.go_to(c, r);
    EXPECT_EQ(s.col(), 5);
    EXPECT_EQ(s.row(), 6);
}

class Console : public ::testing::Test {
protected:
    void SetUp() override { console::START(backend); }
    headless::Headless backend;
};

TEST_F(Console, ModesColoursAndClearing) {
    EXPECT_EQ(console::screen().attr, 0x0E);  // 14 on 0 at start
    console::TEXTMODE(1);
    EXPECT_EQ(console::screen().cols(), 40);
    EXPECT_EQ(console::screen().attr, 0x07);  // the start-up colour
    console::TEXTBACKGROUND(13);           // low three bits: 5, magenta
    console::TEXTCOLOR(14);
    EXPECT_EQ(console::screen().attr, 0x5E);
    console::CLRSCR();
    EXPECT_EQ(console::screen().at(40, 25).attr, 0x5E);
    console::TEXTMODE(2);  // blank in 7 whatever the attribute, then the start-up colour
    EXPECT_EQ(console::screen().at(80, 25).attr, 0x07);
    EXPECT_EQ(console::screen().cols(), 80);
    console::GOTOXY(3, 26);  // ignored: the next text goes on where the last ended
    console::WRITE(-42);
    EXPECT_EQ(console::screen().at(1, 1).ch, '-');
    EXPECT_EQ(console::screen().at(3, 1).ch, '2');
}

TEST_F(Console, TextModeOneWriteOfFortyAtRowTwentyFiveScrolls) {
    console::TEXTMODE(1);
    console::GOTOXY(1, 24);
    console::WRITE("above");
    console::GOTOXY(1, 25);
    console::WRITE(std::string(40, 'y'));
    EXPECT_EQ(console::screen().col(), 1);
    EXPECT_EQ(console::screen().row(), 25);
    EXPECT_EQ(console::screen().at(1, 23).ch, 'a');
}

TEST_F(Console, SoundBelowNineteenHertzAndDelayZeroDoNothing) {
    console::SOUND(18);
    console::DELAY(0);
    EXPECT_TRUE(backend.tones.events.empty());
    EXPECT_EQ(backend.now_us(), 0);
    console::SOUND(19);
    console::DELAY(5);
    console::NOSOUND();
    EXPECT_EQ(backend.tones.events, (std::vector<console::ToneEvent>{{0, 19}, {5000, 0}}));
}

// The page frame drawn by WIND, including its degenerate shapes.
TEST_F(Console, WindFrames) {
    struct Case {
        const char* name;
        int16_t x1, y1, x2, y2;
        std::vector<std::string> rows;  // rows y1.. of columns x1..x2 afterwards
    };
    const Case cases[] = {
        {"a small box", 2, 2, 5, 4, {"\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"}},
        {"two columns: corners and sides only", 2, 2, 3, 4, {"\xDA\xBF", "\xB3\xB3", "\xC0\xD9"}},
        {"one column: the later corner wins", 2, 2, 2, 4, {"\xBF", "\xB3", "\xD9"}},
        {"one row: bottom corners written last", 2, 2, 5, 2, {"\xC0\xC4\xC4\xD9"}},
    };
    for (const Case& c : cases) {
        console::TEXTMODE(2);
        furniture::X1 = c.x1;
        furniture::Y1 = c.y1;
        furniture::X2 = c.x2;
        furniture::Y2 = c.y2;
        furniture::WIND();
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            std::string got;
            for (int col = c.x1; col <= c.x2; ++col)
                got += static_cast<char>(console::screen().at(col, c.y1 + static_cast<int>(k)).ch);
            EXPECT_EQ(got, c.rows[k]) << c.name << ", row " << k;
        }
    }
}

TEST_F(Console, KotFillsTheScreenWithTheCurrentBackgroundAndScrollsNothing) {
    console::TEXTMODE(2);
    console::TEXTBACKGROUND(1);
    furniture::KOT();
    EXPECT_EQ(console::screen().at(40, 12).attr, 0x1C);  // cleared in 12 on blue
    EXPECT_EQ(console::screen().at(80, 24).ch, 0xD9);
    EXPECT_EQ(console::screen().at(80, 24).attr, 0x19);
    EXPECT_EQ(console::screen().at(1, 1).ch, 'L');  // writing (80,24) moved to row 25: no scroll
    EXPECT_EQ(console::screen().at(1, 2).ch, 0xDA);
    EXPECT_EQ(console::screen().col(), 1);  // the last write was the side at (80,23)
    EXPECT_EQ(console::screen().row(), 24);
    EXPECT_EQ(console::screen().attr, 0x19);
}

TEST_F(Console, ContinuePrompts) {
    backend.type("\x1b[A");  // RET: an arrow leaves 27 and its scan code waits
    console::TEXTMODE(2);
    furniture::RET();
    EXPECT_EQ(furniture::CH, 27);
    EXPECT_EQ(console::READCHAR(), 72);
    EXPECT_EQ(console::screen().at(25, 25).ch, 'E');
    EXPECT_EQ(console::screen().at(25, 25).attr, 0x0C);

    backend.type("\r");  // RET1 in 40 columns takes the current colour, columns 20 to 36
    console::TEXTMODE(1);
    console::TEXTCOLOR(14);
    furniture::RET1();
    EXPECT_EQ(furniture::CH, 13);
    EXPECT_EQ(console::screen().at(20, 25).ch, ' ');
    EXPECT_EQ(console::screen().at(21, 25).attr, 0x0E);
    EXPECT_EQ(console::screen().at(36, 25).ch, 0x84);  // the last letter of the prompt
}

}  // namespace
