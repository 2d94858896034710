// Every way out of lurmeta on a real terminal: how it ends, what stays on the screen, and that
// the terminal is given back as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "tests/e2e/steps.h"

namespace e2e {
namespace {

void expect_caret_c(const PtyTerminal& t, int col, int row, int step = 1) {
    EXPECT_EQ(t.text(row, col, 2, step), "^C") << "at " << col << "," << row << "\n" << t.dump();
}

// "^C" where the menu's cursor waited, the line end moving on without drawing anything.
void expect_menu_with_caret_c(const PtyTerminal& t) {
    expect_caret_c(t, 51, 15);
    for (int from : {1, 16}) {
        Compare how;
        how.cursor = false;
        how.first_row = from;
        how.last_row = from == 1 ? 14 : 25;
        EXPECT_EQ(first_differences(differences(t, golden("menu"), how)), "") << "the menu stays on the screen";
    }
    EXPECT_EQ(t.text(15, 53), std::string(27, ' ') + "│") << "row 15 after the ^C";
}

struct ExitCase {
    const char* name;
    std::function<void(PtyTerminal&)> act;  // brings the program to its end
    Ending want;
    std::function<void(const PtyTerminal&)> last = [](const PtyTerminal&) {};  // the screen and messages left
    bool bank = true;      // the plain bank in the directory; else xr.ind only
    bool hung_up = false;  // the terminal is gone: only the end itself can be checked
    bool kitty = false;    // the terminal speaks the kitty keyboard protocol
    int cols = 80, rows = 25;
};
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

// Stops the program with SIGTSTP and continues it: stopped, it has given the terminal back as a
// shell needs it; change, if any, is what the shell then does to the settings; continued, the
// program repaints the whole menu. False when the program never came back.
bool stop_and_continue(PtyTerminal& t, const std::function<void(termios&)>& change = {}) {
    t.signal(SIGTSTP);
    auto stopped = t.wait_stopped();
    EXPECT_TRUE(stopped);
    if (!stopped) return false;
    EXPECT_EQ(t.stop_signal(), SIGTSTP);
    EXPECT_EQ(termios_differences(t.termios_before(), t.termios_now()), "") << "while stopped";
    for (const std::string& m : modes_left_set(t.output())) ADD_FAILURE() << "while stopped: " << m;
    if (change) {
        termios settings = t.termios_now();
        change(settings);
        t.set_termios(settings);
    }
    t.forget_screen();  // so that only a repaint in full can bring the whole menu back
    t.signal(SIGCONT);
    auto back = wait_screen(t, "menu");
    EXPECT_TRUE(back);
    return back;
}

// Most rows reach the menu first.
void at_menu_then(PtyTerminal& t, const std::function<void()>& then) {
    ASSERT_TRUE(at_menu(t));
    then();
}

const ExitCase kCases[] = {
    {.name = "Esc at the menu",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b"); }); },
     .want = Ending::code(0),
     .last = expect_menu_stays},
    {.name = "an arrow key at the menu",  // an extended key's first code is Esc
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b[A"); }); },
     .want = Ending::code(0),
     .last = expect_menu_stays},
    {.name = "Ctrl-C at the menu",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x03"); }); },
     .want = Ending::code(255),
     .last = expect_menu_with_caret_c},
    {.name = "Ctrl-C at the opening screen",
     .act =
         [](PtyTerminal& t) {
             ASSERT_TRUE(wait_screen(t, "opening"));
             t.type("\x03");
         },
     .want = Ending::code(255),
     .last = [](const PtyTerminal& t) { expect_caret_c(t, 1, 1, 2); }},  // model cells (1,1) and (2,1)
    {.name = "Ctrl-C while the wrong-answer figure plays",
     .act =
         [](PtyTerminal& t) {
             ASSERT_TRUE(at_menu(t));
             t.type("1");
             ASSERT_TRUE(wait_screen(t, "title-a"));
             t.type("\r");
             ASSERT_TRUE(at_question(t, 1));
             t.type("b");  // question 1's answer is A
             // Its five lines stand on rows 4 to 8, the verdict two rows below them.
             ASSERT_TRUE(t.wait_for("the verdict", [&] { return t.text(10, 45, 4) == "יוגש"; }));
             t.type("\x03");
         },
     .want = Ending::code(255),
     // The figure itself writes nothing more; the flash of the right line that follows does,
     // and the break takes effect there, at (3, 5).
     .last = [](const PtyTerminal& t) { expect_caret_c(t, 3, 5); }},
    {.name = "Ctrl-C in the exam's number entry",
     .act =
         [](PtyTerminal& t) {
             ASSERT_TRUE(at_menu(t));
             t.type("4");
             ASSERT_TRUE(wait_screen(t, "title-exam"));
             t.type("\x03");
         },
     .want = Ending::code(255),
     .last = [](const PtyTerminal& t) { expect_caret_c(t, 9, 15, 2); }},  // model column 5
    {.name = "SIGINT from outside",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGINT); }); },
     .want = Ending::code(255),
     .last = expect_menu_with_caret_c},
    {.name = "SIGTERM",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGTERM); }); },
     .want = Ending::by_signal(SIGTERM),
     .last = expect_menu_stays},
    {.name = "SIGHUP",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGHUP); }); },
     .want = Ending::by_signal(SIGHUP),
     .last = expect_menu_stays},
    {.name = "SIGQUIT",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGQUIT); }); },
     .want = Ending::by_signal(SIGQUIT),
     .last = expect_menu_stays},
    {.name = "SIGTSTP, SIGCONT, then Esc",
     .act =
         [](PtyTerminal& t) {
             at_menu_then(t, [&] {
                 if (stop_and_continue(t)) t.type("\x1b");
             });
         },
     .want = Ending::code(0),
     .last = expect_menu_stays},
    {.name = "settings changed while stopped are the ones given back",
     .act =
         [](PtyTerminal& t) {
             at_menu_then(t, [&] {
                 auto change = [](termios& settings) {
                     settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
                     settings.c_cc[VERASE] = 8;
                 };
                 if (stop_and_continue(t, change)) t.type("\x1b");
             });
         },
     .want = Ending::code(0),
     .last = expect_menu_stays},
    {.name = "SIGTSTP and SIGCONT, kitty keyboard",
     .act =
         [](PtyTerminal& t) {
             at_menu_then(t, [&] {
                 std::size_t stopped_at = t.output().size();
                 if (!stop_and_continue(t)) return;
                 EXPECT_GT(t.output().rfind("\x1b[>13u"), stopped_at) << "the protocol is asked for again";
                 t.type("\x1b[27u");
             });
         },
     .want = Ending::code(0),
     .last = expect_menu_stays,
     .kitty = true},
    {.name = "the terminal hung up",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.hang_up(); }); },
     .want = Ending::by_signal(SIGHUP),
     .hung_up = true},
    {.name = "Esc at the menu, kitty keyboard",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b[27u"); }); },  // unambiguous Esc
     .want = Ending::code(0),
     .last =
         [](const PtyTerminal& t) {
             EXPECT_NE(t.output().find("\x1b[>13u"), std::string::npos) << "the protocol was never asked for";
             expect_menu_stays(t);
         },
     .kitty = true},
    {.name = "Ctrl-C at the menu, kitty keyboard",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b[99;5u"); }); },
     .want = Ending::code(255),
     .last = expect_menu_with_caret_c,
     .kitty = true},
    {.name = "Esc at the menu of a larger terminal",
     .act = [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b"); }); },
     .want = Ending::code(0),
     .last =
         [](const PtyTerminal& t) {
             expect_menu_stays(t);  // at the top left, and nothing drawn beside or below it
             for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.text(row, 81), std::string(20, ' ')) << "row " << row;
             for (int row = 26; row <= 30; ++row) EXPECT_EQ(t.text(row), std::string(100, ' ')) << "row " << row;
         },
     .cols = 100,
     .rows = 30},
    {.name = "a bank error at opening",
     .act = [](PtyTerminal& t) { ASSERT_TRUE(pass_opening(t)); },
     .want = Ending::code(1),
     .last = [](const PtyTerminal& t) { EXPECT_NE(t.errors().find("xr.dat"), std::string::npos) << t.errors(); },
     .bank = false},
};

// Each row runs as a test of its own, named after the row.
class ExitPaths : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitPaths, EndsAsItShouldAndGivesTheTerminalBack) {
    const ExitCase& c = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    // Without xr.dat but with xr.ind the program must not fall back to an installed bank.
    if (!c.bank) std::filesystem::remove(dir.path + "/xr.dat");
    Options o = in_dir(dir.path);
    o.kitty_keyboard = c.kitty;
    o.cols = c.cols;
    o.rows = c.rows;
    PtyTerminal t(LURMETA_BIN, o);
    c.act(t);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), c.want);
    c.last(t);
    if (c.hung_up) {
        EXPECT_TRUE(t.nothing_left());
        return;
    }
    EXPECT_TRUE(terminal_restored(t));
    // Below the screen; on a terminal of just 25 rows, on its last row, so nothing scrolls away.
    EXPECT_EQ(t.cursor(), (std::pair{1, std::min(c.rows, 26)})) << "the cursor waits at the start of a row";
    EXPECT_TRUE(t.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Table, ExitPaths, ::testing::ValuesIn(kCases), row_name<ExitCase>);

}  // namespace
}  // namespace e2e
