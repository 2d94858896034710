// lurmeta on a terminal that will not hold still: a storm of resizes while a tone figure plays
// and while a screen is being drawn. The program must live through it and, once the terminal is
// back to 80 x 25, show exactly what a run left in peace shows at the same point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/steps.h"

namespace e2e {
namespace {

constexpr char kGood[] = "הפי";
constexpr char kWrong[] = "יוגש";
constexpr char kRet[] = "ESC-האיציל ENTER-ךשמהל  שקה";

// Every cell of the screen, as a golden comparison sees it (a blank shows only its background),
// and the cursor.
struct Snapshot {
    std::vector<std::string> cells;
    std::pair<int, int> cursor;
    bool cursor_visible = false;
};

Snapshot snapshot(const PtyTerminal& t) {
    Snapshot s;
    for (int row = 1; row <= t.rows(); ++row) {
        for (int col = 1; col <= t.cols(); ++col) {
            std::string cell = t.text(row, col, 1) + " on " + t.bg(col, row).describe();
            if (t.glyph(col, row) != U' ')
                cell += ", in " + t.fg(col, row).describe() + (t.blink(col, row) ? ", blinking" : "");
            s.cells.push_back(cell);
        }
    }
    s.cursor = t.cursor();
    s.cursor_visible = t.cursor_visible();
    return s;
}

std::vector<std::string> snapshot_differences(const Snapshot& want, const PtyTerminal& t) {
    const Snapshot got = snapshot(t);
    std::vector<std::string> out;
    if (got.cells.size() != want.cells.size()) {
        out.push_back("the terminal is " + std::to_string(t.cols()) + "x" + std::to_string(t.rows()));
        return out;
    }
    for (std::size_t k = 0; k < want.cells.size(); ++k)
        if (got.cells[k] != want.cells[k])
            out.push_back("cell " + std::to_string(k % 80 + 1) + "," + std::to_string(k / 80 + 1) + ": " +
                          got.cells[k] + ", want " + want.cells[k]);
    if (got.cursor != want.cursor || got.cursor_visible != want.cursor_visible)
        out.push_back("cursor at " + std::to_string(got.cursor.first) + "," + std::to_string(got.cursor.second) +
                      (got.cursor_visible ? " shown" : " hidden") + ", want " + std::to_string(want.cursor.first) +
                      "," + std::to_string(want.cursor.second) + (want.cursor_visible ? " shown" : " hidden"));
    return out;
}

// Resizes in a tight loop, each one a TIOCSWINSZ on the terminal: too small for the program,
// larger than it needs, and just right, the last back at 80 x 25.
void resize_storm(PtyTerminal& t) {
    constexpr std::pair<int, int> kSizes[] = {{60, 20}, {100, 30}, {80, 25}};
    constexpr int kResizes = 3 * 67;
    for (int k = 0; k < kResizes; ++k) t.resize(kSizes[k % 3].first, kSizes[k % 3].second);
}

// A question of the plain bank waiting for its answer, from the menu through its section's title.
void to_question(PtyTerminal& t, const char* menu_key, const char* title, int n) {
    ASSERT_TRUE(at_menu(t));
    t.type(menu_key);
    ASSERT_TRUE(wait_screen(t, title));
    t.type("\r");
    ASSERT_TRUE(at_question(t, n));
}

bool at_ret_prompt(const PtyTerminal& t) { return t.cursor_visible() && t.text(25, 25, 27) == kRet; }

// Question 1 answered and its reveal over, at the continue prompt.
void to_first_prompt(PtyTerminal& t) {
    to_question(t, "1", "title-a", 1);
    if (::testing::Test::HasFatalFailure()) return;
    t.type("a");
    ASSERT_TRUE(t.wait_for("the continue prompt", [&] { return at_ret_prompt(t); }));
}

struct Storm {
    const char* name;
    std::function<void(PtyTerminal&)> reach;  // from the start to where the trigger is typed
    std::string trigger;                      // the key that sets the program going, if any
    // What the program must be doing when the storm comes; none: at once after the trigger.
    std::function<bool(const PtyTerminal&)> storm_when;
    std::function<bool(const PtyTerminal&)> settled;  // the screen it comes to rest on
};
void PrintTo(const Storm& s, std::ostream* out) { *out << s.name; }

const Storm kStorms[] = {
    {"the opening screen's bars being drawn",  // a wait of 40 ms after each row of them
     [](PtyTerminal&) {}, "", [](const PtyTerminal& t) { return t.glyph(3, 1) == U'║'; },
     [](const PtyTerminal& t) { return differences(t, golden("opening"), {}).empty(); }},
    {"a right answer's figure", [](PtyTerminal& t) { to_question(t, "1", "title-a", 1); }, "a",
     [](const PtyTerminal& t) { return t.text(10, 45, 3) == kGood; }, at_ret_prompt},
    {"a wrong answer's figure",  // question 31's right letter is C
     [](PtyTerminal& t) { to_question(t, "2", "title-b", 31); }, "b",
     [](const PtyTerminal& t) { return t.text(14, 45, 4) == kWrong; }, at_ret_prompt},
    {"the flash of the right option",  // question 1's option (A), on row 5, turns colour 9 first
     [](PtyTerminal& t) { to_question(t, "1", "title-a", 1); }, "a",
     [](const PtyTerminal& t) { return t.fg(3, 5) == pc_foreground(9, false); }, at_ret_prompt},
    {"the next question being drawn",
     to_first_prompt,
     "\r",
     {},
     [](const PtyTerminal& t) { return t.text(25, 74, 3) == "[2]" && t.cursor_visible(); }},
    {"a title screen being drawn",
     [](PtyTerminal& t) { ASSERT_TRUE(at_menu(t)); },
     "2",
     {},
     [](const PtyTerminal& t) { return differences(t, golden("title-b"), {}).empty(); }},
    {"the menu being drawn after a section",
     to_first_prompt,
     "\x1b",
     {},
     [](const PtyTerminal& t) { return differences(t, golden("menu"), {}).empty(); }},
    {"the exam's number entry echoing a digit",  // at column 5 of 40, the cursor after it
     [](PtyTerminal& t) {
         ASSERT_TRUE(at_menu(t));
         t.type("4");
         ASSERT_TRUE(wait_screen(t, "title-exam"));
     },
     "1",
     {},
     [](const PtyTerminal& t) {
         return t.text(15, 9, 1) == "1" && t.cursor() == std::pair{11, 15};
     }},
};

class ResizeStorm : public ::testing::TestWithParam<Storm> {};

TEST_P(ResizeStorm, TheProgramLivesAndItsScreenComesBackWhole) {
    const Storm& s = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);

    // The screen that a run left alone rests on.
    Snapshot want;
    {
        PtyTerminal quiet(LURMETA_BIN, in_dir(dir.path));
        s.reach(quiet);
        if (HasFatalFailure()) return;
        quiet.type(s.trigger);
        ASSERT_TRUE(quiet.wait_for("the screen to rest on", [&] { return s.settled(quiet); }));
        want = snapshot(quiet);
    }

    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    s.reach(t);
    if (HasFatalFailure()) return;
    t.type(s.trigger);
    if (s.storm_when) {
        ASSERT_TRUE(t.wait_for("the moment of the storm", [&] { return s.storm_when(t); }));
    }
    resize_storm(t);
    auto whole = t.wait_for("the screen of a run left alone", [&] { return snapshot_differences(want, t).empty(); });
    EXPECT_TRUE(whole) << first_differences(snapshot_differences(want, t));

    // Still answering: Ctrl-C ends it as it always does.
    t.type("\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(255));
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, ResizeStorm, ::testing::ValuesIn(kStorms), row_name<Storm>);

// The tests' own terminal: a character whose bytes come in two reads (as a storm's queued frames,
// read in pieces, cut them) shows as itself, as in any terminal. libvterm given the two pieces as
// they came shows a broken character where it continues a run of text: the storms above then
// failed now and then with the program's bytes all whole.
TEST(TestTerminal, ACharacterWhoseBytesComeInTwoReadsShowsWhole) {
    Options o;
    o.args = {"-c", "printf '\\033[5;25H<2> ...\\327'; sleep 0.5; printf '\\234\\327\\231 end'; sleep 10"};
    PtyTerminal t("/bin/sh", o);
    EXPECT_TRUE(t.wait_for("the line, whole", [&] { return t.text(5, 25, 13) == "<2> ...לי end"; }));
}

}  // namespace
}  // namespace e2e
