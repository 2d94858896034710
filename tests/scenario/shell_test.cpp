// The opening screen and the main menu, run whole on the headless console.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/console.h"
#include "drill/bank.h"
#include "shell/program.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

class Shell : public ::testing::Test {
protected:
    std::string dir = fixture::plain_bank_dir();
};

TEST_F(Shell, OpeningScreenAndMenuMatchTheirGoldenScreens) {
    auto r = scenario::run(dir, {"x", "\x1b"});
    ASSERT_EQ(r.waits.size(), 2u);
    EXPECT_EQ(scenario::golden("opening", r.waits[0]), "");
    EXPECT_EQ(scenario::golden("menu", r.waits[1]), "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.tones.empty());
    // Esc leaves the menu standing.
    EXPECT_EQ(scenario::dump(r.last), scenario::dump(r.waits[1]));
}

TEST_F(Shell, AnyKeyOtherThanOneToFourAndEscRedrawsTheMenu) {
    auto r = scenario::run(dir, {"\x1b", "a", "0", "5", "\r", " ", "\x1b"});
    ASSERT_EQ(r.waits.size(), 7u);  // Esc at the opening screen only ends its wait
    for (std::size_t k = 1; k < r.waits.size(); ++k)
        EXPECT_EQ(scenario::dump(r.waits[k]), scenario::dump(r.waits[1])) << "wait " << k;
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Shell, ExtendedKeysCountAsEsc) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::size_t waits;
    };
    const Case cases[] = {
        {"an arrow at the menu ends the program", {"x", "\x1b[A"}, 2},
        {"a function key at the menu ends the program", {"x", "\x1b[15~"}, 2},
        // F1 at the opening screen: its Esc ends the wait, its second code (59) is read at once
        // as a menu key and ignored, and the menu waits once more.
        {"F1 at the opening screen", {"\x1bOP", "\x1b"}, 2},
    };
    for (const Case& c : cases) {
        auto r = scenario::run(dir, c.keys);
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.waits.size(), c.waits) << c.name;
    }
}

TEST_F(Shell, CtrlCEndsWithCaretCAnd255) {
    auto at_menu = scenario::run(dir, {"x", "\x03"});
    EXPECT_EQ(at_menu.exit_code, 255);
    // The cursor waited at (51,15): "^C" stands there, and the line end moved the cursor on.
    EXPECT_EQ(at_menu.last.at(51, 15).ch, '^');
    EXPECT_EQ(at_menu.last.at(52, 15).ch, 'C');
    EXPECT_EQ(at_menu.last.col(), 1);
    EXPECT_EQ(at_menu.last.row(), 16);

    auto at_opening = scenario::run(dir, {"\x03"});
    EXPECT_EQ(at_opening.exit_code, 255);
    EXPECT_EQ(at_opening.last.at(1, 1).ch, '^');
}

TEST_F(Shell, TheOpeningAnimationWaitsTwentyFourTimesFortyMilliseconds) {
    headless::Headless backend({"\x1b", "\x1b"});
    int64_t opening_wait_us = -1;
    backend.on_key_wait = [&](const console::Screen&) {
        if (opening_wait_us < 0) opening_wait_us = backend.now_us();
    };
    drill::BANKDIR = dir;
    console::START(backend);
    shell::LURMETA();
    drill::BANKDIR.clear();
    EXPECT_EQ(opening_wait_us, 24 * 40'000);
}

}  // namespace
