// READCHAR's pending scan code and type-ahead, and READNUM's line entry.
#include <gtest/gtest.h>

#include "console/console.h"
#include "backends/headless/headless.h"

namespace {

// Types bytes into a headless backend as a terminal would send them, then reads them back through
// READCHAR and READNUM and looks at the screen for the echo. The console's state is global, so the
// fixture starts it again on its own backend before each test and then sets the 80-column mode.
// Ctrl-C leaves these calls as an ExitRequest exception, which lets a test look at the console
// afterwards.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        console::START(backend);
        console::TEXTMODE(2);
    }
    headless::Headless backend;
};

TEST_F(Keyboard, ExtendedKeysGiveEscThenTheirScanCode) {
    backend.type("\x1b[C");  // Right arrow
    backend.type("q");
    EXPECT_EQ(console::READCHAR(), 27);
    EXPECT_EQ(console::READCHAR(), 77);  // at once, no wait
    EXPECT_EQ(console::READCHAR(), 'q');
}

TEST_F(Keyboard, KeysTypedAheadWaitInOrder) {
    backend.type("ab\x1b[A"
                 "c");
    std::string got;
    // Four keys take five reads, because Up gives Esc and then its scan code 72 (0x48).
    for (int k = 0; k < 5; ++k) got += console::READCHAR();
    EXPECT_EQ(got, std::string("ab\x1b\x48"
                               "c"));
}

TEST_F(Keyboard, ReadNum) {
    struct Case {
        const char* name;
        // Each string is typed by its own call. The limit of 15 waiting keys applies to each, so
        // the 30 digits are split into pieces that fit, while the 19 digits in one piece lose the
        // last four and their Enter; the "\r" after them ends the entry.
        std::vector<std::string> keys;
        long long want;
        // 0 after a number and 106 after text that is not one, where READNUM returns 0.
        int16_t inoutres;
    };
    // Entries too long for the result stop at 10^18 with their sign instead of wrapping round.
    const Case cases[] = {
        {"two blanks and 12", {"  12\r"}, 12, 0},
        {"minus seven", {"-7\r"}, -7, 0},
        {"plus sign", {"+8\r"}, 8, 0},
        {"65537 in full", {"65537\r"}, 65537, 0},
        {"30 digits stay far out of any range",
         {"1234567890", "1234567890", "1234567890\r"},
         1'000'000'000'000'000'000LL,
         0},
        {"30 digits, negative", {"-123456789", "0123456789", "01234567890\r"}, -1'000'000'000'000'000'000LL, 0},
        {"keys past the 15 that wait are dropped", {"1234567890123456789\r", "\r"}, 123456789012345, 0},
        {"backspace removes one character",
         {"19\x7f"
          "3\r"},
         13,
         0},
        {"Esc removes the whole entry", {"99", "\x1b", "4\r"}, 4, 0},
        {"arrows and controls are ignored",
         {"1\x1b[D\x01"
          "5\r"},
         15,
         0},
        {"Enter alone starts a new line", {"\r", "\r", "6\r"}, 6, 0},
        {"not a number", {"x1\r"}, 0, 106},
        {"a sign alone", {"-\r"}, 0, 106},
        {"digits then letters", {"12ab\r"}, 0, 106},
    };
    for (const Case& c : cases) {
        // The cases share one backend, so each begins on a newly started console.
        console::START(backend);
        for (const auto& k : c.keys) backend.type(k);
        EXPECT_EQ(console::READNUM(), c.want) << c.name;
        EXPECT_EQ(console::INOUTRES, c.inoutres) << c.name;
    }
}

TEST_F(Keyboard, TheRestOfALineIsReadByTheNextReadNum) {
    backend.type("3 5\r");
    EXPECT_EQ(console::READNUM(), 3);
    EXPECT_EQ(console::READNUM(), 5);  // without a new line
    backend.type("x 9\r");
    backend.type("2\r");
    EXPECT_EQ(console::READNUM(), 0);  // not a number: the rest of its line is dropped
    EXPECT_EQ(console::READNUM(), 2);
}

TEST_F(Keyboard, EntryIsEchoedAndEnterMovesToTheNextRow) {
    console::GOTOXY(5, 15);
    console::TEXTCOLOR(12);
    // The 2 in column 6 is erased and the 4 takes its place, which leaves 14.
    backend.type("12\x7f"
                 "4\r");
    EXPECT_EQ(console::READNUM(), 14);
    EXPECT_EQ(console::screen().at(5, 15).ch, '1');
    EXPECT_EQ(console::screen().at(6, 15).ch, '4');
    EXPECT_EQ(console::screen().at(6, 15).attr, 0x0C);
    EXPECT_EQ(console::screen().col(), 1);
    EXPECT_EQ(console::screen().row(), 16);
}

TEST_F(Keyboard, CtrlBreakDropsWaitingKeysAndEnds255) {
    backend.type("a");
    backend.type("b\x03"
                 "c");
    EXPECT_EQ(console::READCHAR(), 'a');
    try {  // Ctrl-C arrives in the middle of keys typed at once
        console::READCHAR();
        // Reached only if READCHAR returns, as the exception skips it.
        FAIL() << "Ctrl-Break did not end the program";
    } catch (const console::ExitRequest& e) {
        EXPECT_EQ(e.code, 255);
    }
    EXPECT_TRUE(console::g_console.keyboard.keys.empty());
    // Reading 'a' echoed nothing, so the break's own echo begins in column 1.
    EXPECT_EQ(console::screen().at(1, 1).ch, '^');
    EXPECT_EQ(console::screen().row(), 2);
}

// The keyboard's 15 keys do not hold Ctrl-C back: typed behind a full keyboard it still ends the
// program, and the keys that wait go with it.
TEST_F(Keyboard, CtrlBreakTypedBehindAFullKeyboardStillEnds255) {
    backend.type(std::string(20, 'a') + "\x03");
    try {
        console::READCHAR();
        FAIL() << "Ctrl-Break did not end the program";
    } catch (const console::ExitRequest& e) {
        EXPECT_EQ(e.code, 255);
    }
    EXPECT_TRUE(console::g_console.keyboard.keys.empty());
}

TEST_F(Keyboard, CtrlBreakTakesEffectAtTheNextTextWrite) {
    console::g_break = 1;  // as SIGINT from outside
    EXPECT_THROW(console::WRITE("x"), console::ExitRequest);
    EXPECT_EQ(console::screen().at(1, 1).ch, '^');
    // The x was not written after the echo: the exception came first.
    EXPECT_EQ(console::screen().at(3, 1).ch, ' ');
}

}  // namespace
