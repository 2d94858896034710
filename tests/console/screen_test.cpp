// The screen model's write algorithm and modes, and the console operations on it.
#include <gtest/gtest.h>

#include "console/console.h"
#include "backends/headless/headless.h"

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
                    ASSERT_EQ(whole.dump(), bytewise.dump())
                        << "mode " << mode << ", column " << col << ", byte " << int(control) << " at " << at;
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
        EXPECT_EQ(s.at(1, 1).ch, ' ') << mode;      // "top" scrolled away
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
    console::TEXTBACKGROUND(13);              // low three bits: 5, magenta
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

}  // namespace
