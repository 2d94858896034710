// The furniture drawn on the console: the page frame (WIND), the screen of KOT, the continue prompts.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "console/console.h"
#include "drill/furniture/furniture.h"

namespace {

class Furniture : public ::testing::Test {
protected:
    void SetUp() override { console::START(backend); }
    headless::Headless backend;
};

// The page frame drawn by WIND, including its degenerate shapes.
TEST_F(Furniture, WindFrames) {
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

TEST_F(Furniture, KotFillsTheScreenWithTheCurrentBackgroundAndScrollsNothing) {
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

TEST_F(Furniture, ContinuePrompts) {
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
