// The terminal against what can go wrong around it: a terminal that stops reading, every signal
// that ends a program, a locale or a TERM that cannot show the program, and a terminal too small
// for it (the notice, keys typed meanwhile, and the terminal asked to grow and given its size back).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "tests/e2e/steps.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kNoticeStart[] = "Lurmeta needs a terminal of at least 80 columns and 25 rows";
constexpr char kGood[] = "הפי";    // the verdict of a right answer
constexpr char kWrong[] = "יוגש";  // and of a wrong one

// The window operation that asks the terminal for a size.
std::string size_request(int cols, int rows) {
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

// Makes the program write until the terminal, which has stopped reading, holds all it can take,
// and then some more, so that the program waits with a frame the terminal does not take: each
// resize between two sizes that fit brings a repaint of the whole screen. It ends at 80 x 25.
::testing::AssertionResult fill_terminal(PtyTerminal& t) {
    t.stop_reading();
    constexpr int kMore = 10;  // repaints after the terminal first says it is full: it has some slack
    int more = 0;
    for (int k = 0; k < 1000 && more < kMore; ++k) {
        bool wide = k % 2 == 0;
        t.resize(wide ? 100 : 80, wide ? 30 : 25);
        std::this_thread::sleep_for(10ms);
        if (more > 0 || t.output_full()) ++more;
    }
    t.resize(80, 25);
    if (more < kMore) return ::testing::AssertionFailure() << "the terminal never filled up\n" << t.dump();
    return ::testing::AssertionSuccess();
}

// ---- A terminal that stops reading ----------------------------------------------------------

struct StuckCase {
    const char* name;
    std::function<void(PtyTerminal&)> act;  // once the terminal holds all it can
    Ending want;
    // Run as another user, who cannot open the terminal again: the program writes through its
    // standard output, which blocks.
    bool another_user = false;
};
void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

const StuckCase kStuck[] = {
    {"SIGTERM", [](PtyTerminal& t) { t.signal(SIGTERM); }, Ending::by_signal(SIGTERM)},
    {"SIGINT", [](PtyTerminal& t) { t.signal(SIGINT); }, Ending::code(255)},
    {"SIGHUP", [](PtyTerminal& t) { t.signal(SIGHUP); }, Ending::by_signal(SIGHUP)},
    {"Ctrl-C typed", [](PtyTerminal& t) { t.type("\x03"); }, Ending::code(255)},
    {"SIGUSR1", [](PtyTerminal& t) { t.signal(SIGUSR1); }, Ending::by_signal(SIGUSR1)},
    {"SIGSEGV", [](PtyTerminal& t) { t.signal(SIGSEGV); }, Ending::by_signal(SIGSEGV)},
    {"SIGTERM, through standard output", [](PtyTerminal& t) { t.signal(SIGTERM); }, Ending::by_signal(SIGTERM), true},
    {"SIGINT, through standard output", [](PtyTerminal& t) { t.signal(SIGINT); }, Ending::code(255), true},
    {"SIGSEGV, through standard output", [](PtyTerminal& t) { t.signal(SIGSEGV); }, Ending::by_signal(SIGSEGV), true},
};

// The user nobody, when this process may switch to it and nobody can reach the program and dir.
std::optional<std::pair<uid_t, gid_t>> nobody_for(const std::string& dir) {
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (!nobody) return std::nullopt;
    std::pair<uid_t, gid_t> who{nobody->pw_uid, nobody->pw_gid};
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = setresgid(who.second, who.second, who.second) == 0 &&
                  setresuid(who.first, who.first, who.first) == 0 && access(LURMETA_BIN, X_OK) == 0 &&
                  access(dir.c_str(), R_OK | X_OK) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return who;
}

class StuckTerminal : public ::testing::TestWithParam<StuckCase> {};

// The program ends, giving the terminal no more than a short grace to take its last frame; the
// terminal gets its settings back and, once it reads again, the bytes that reset its modes.
TEST_P(StuckTerminal, TheProgramStillEndsAndGivesTheTerminalBack) {
    const StuckCase& c = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    if (c.another_user) {
        std::filesystem::permissions(dir.path, std::filesystem::perms(0755));
        o.run_as = nobody_for(dir.path);
        if (!o.run_as) GTEST_SKIP() << "needs root and a user nobody who can reach the program";
    }
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    ASSERT_TRUE(fill_terminal(t));
    c.act(t);
    // A hang guard: before the program looked at a pending exit in its writes, it never ended.
    ASSERT_TRUE(t.wait_exit(5'000));
    EXPECT_EQ(*t.ending(), c.want);
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_TRUE(t.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Table, StuckTerminal, ::testing::ValuesIn(kStuck), row_name<StuckCase>);

// Through standard output that blocks, a signal that comes just before a write to a terminal that
// takes nothing (the preloaded library raises it there) cannot cut that write short: the program
// still ends as the signal does, and soon.
TEST(StuckTerminalThroughStandardOutput, ASignalJustBeforeAWriteStillEndsTheProgram) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    std::filesystem::permissions(dir.path, std::filesystem::perms(0755));
    Options o = in_dir(dir.path);
    o.run_as = nobody_for(dir.path);
    if (!o.run_as) GTEST_SKIP() << "needs root and a user nobody who can reach the program";
    const std::string trigger = dir.path + "/now";
    o.env = {{"LD_PRELOAD", LURMETA_LATE_SIGNAL},
             {"LURMETA_LATE_SIGNAL", trigger},
             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    ASSERT_TRUE(fill_terminal(t));
    std::ofstream{trigger};
    t.resize(100, 30);  // cuts the waiting write short; the write made again gets the signal first
    ASSERT_TRUE(t.wait_exit(5'000));
    EXPECT_EQ(*t.ending(), Ending::by_signal(SIGTERM));
    EXPECT_TRUE(terminal_restored(t));
}

// A key wait sleeps in a read of the terminal: a signal that comes just before that read (the
// preloaded library raises it there) still ends the program at once, with no key typed after it.
TEST(KeyWait, ASignalJustBeforeTheKeyReadStillEndsTheProgram) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    const std::string trigger = dir.path + "/now";
    o.env = {{"LD_PRELOAD", LURMETA_LATE_SIGNAL},
             {"LURMETA_LATE_SIGNAL", trigger},
             {"LURMETA_LATE_SIGNAL_AT", "read"},
             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    std::ofstream{trigger};
    t.type("b");  // a letter at the menu changes nothing: the program reads again at once
    ASSERT_TRUE(t.wait_exit(5'000));
    EXPECT_EQ(*t.ending(), Ending::by_signal(SIGTERM));
    EXPECT_TRUE(terminal_restored(t));
}

// ---- Signals that end the program -----------------------------------------------------------

struct FatalSignal {
    const char* name;
    int sig;
};
void PrintTo(const FatalSignal& s, std::ostream* out) { *out << s.name; }

// The asynchronous ones end the program through its one way out; the faults (and abort) give the
// terminal back from their handler. Either way the program dies of the signal.
const FatalSignal kFatal[] = {
    {"SIGPIPE", SIGPIPE}, {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM}, {"SIGXCPU", SIGXCPU},
    {"SIGXFSZ", SIGXFSZ}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV},
    {"SIGBUS", SIGBUS},   {"SIGSYS", SIGSYS},       {"SIGILL", SIGILL},   {"SIGFPE", SIGFPE},   {"SIGTRAP", SIGTRAP},
};

class FatalSignals : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(FatalSignals, EndTheProgramByTheSignalWithTheTerminalRestored) {
    const FatalSignal& s = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    t.signal(s.sig);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::by_signal(s.sig));
    EXPECT_TRUE(terminal_restored(t));  // the settings, and every mode reset by the last bytes
    expect_menu_stays(t);
    EXPECT_EQ(t.cursor(), (std::pair{1, 25}));
    EXPECT_TRUE(t.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Table, FatalSignals, ::testing::ValuesIn(kFatal), row_name<FatalSignal>);

// ---- The locale and TERM --------------------------------------------------------------------

using Env = std::map<std::string, std::optional<std::string>>;

// A directory of compiled locales holding en_US.ISO-8859-1, a locale of an 8-bit character set,
// made once with localedef (Debian's locales package) and used through LOCPATH.
const std::string& latin1_locales() {
    static const TempDir dir;  // removed when the tests end
    static const bool made = [] {
        PlainRun r =
            run_plain("/usr/bin/localedef", {"-i", "en_US", "-f", "ISO-8859-1", dir.path + "/en_US.ISO-8859-1"});
        bool ok = std::filesystem::exists(dir.path + "/en_US.ISO-8859-1/LC_CTYPE");
        EXPECT_TRUE(ok) << "localedef (Debian's locales package) could not make a Latin-1 locale: " << r.err;
        return ok;
    }();
    (void)made;
    return dir.path;
}

struct Setting {
    const char* name;
    std::function<Env()> env;
    std::string says;  // in the message on standard error; empty: the program runs
};
void PrintTo(const Setting& s, std::ostream* out) { *out << s.name; }

const Setting kSettings[] = {
    {"TERM dumb",
     [] {
         return Env{{"TERM", "dumb"}};
     },
     "TERM=dumb"},
    {"TERM unset",
     [] {
         return Env{{"TERM", std::nullopt}};
     },
     "TERM is not set"},
    {"TERM empty",
     [] {
         return Env{{"TERM", ""}};
     },
     "TERM is not set"},
    {"a Latin-1 locale",
     [] {
         return Env{{"LOCPATH", latin1_locales()}, {"LANG", std::nullopt}, {"LC_ALL", "en_US.ISO-8859-1"}};
     },
     "character set ISO-8859-1, not UTF-8"},
    {"a Latin-1 character type under a UTF-8 language",
     [] {
         return Env{{"LOCPATH", latin1_locales()}, {"LC_CTYPE", "en_US.ISO-8859-1"}};
     },
     "ISO-8859-1"},
    {"a locale not installed that names no UTF-8",
     [] {
         return Env{{"LANG", "he_IL.ISO-8859-8"}};
     },
     "he_IL.ISO-8859-8 is not installed"},
    // Taken as a terminal that speaks UTF-8.
    {"no locale at all",
     [] {
         return Env{{"LANG", std::nullopt}};
     },
     ""},
    {"the POSIX locale",
     [] {
         return Env{{"LC_ALL", "POSIX"}};
     },
     ""},
    {"a UTF-8 locale not installed",
     [] {
         return Env{{"LANG", "he_IL.UTF-8"}};
     },
     ""},
    {"a TERM that terminfo does not know",
     [] {
         return Env{{"TERM", "xterm-of-the-future"}};
     },
     ""},
};

class Settings : public ::testing::TestWithParam<Setting> {};

TEST_P(Settings, ACharacterSetOtherThanUtf8OrADumbTerminalIsRefused) {
    const Setting& s = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.env = s.env();
    PtyTerminal t(LURMETA_BIN, o);
    if (s.says.empty()) {
        ASSERT_TRUE(at_menu(t));
        t.type("\x1b");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(0));
        EXPECT_TRUE(terminal_restored(t));
        return;
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(2));
    EXPECT_NE(t.errors().find(s.says), std::string::npos) << t.errors();
    EXPECT_EQ(t.output(), "") << "nothing reaches the terminal";
    EXPECT_EQ(termios_differences(t.termios_before(), t.termios_now()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Settings, ::testing::ValuesIn(kSettings), row_name<Setting>);

// ---- A terminal too small -------------------------------------------------------------------

// The notice's Hebrew lines in display order, as the terminal shows them.
std::string hebrew_size(int cols, int rows) {
    return ".תורוש " + std::to_string(rows) + "-ו תודומע " + std::to_string(cols) + " שי הזה ףוסמב";
}
constexpr char kHebrewNeeds[] = "תוחפל תורוש 25-ו תודומע 80 לש ףוסמ הכירצ תינכותה";
constexpr char kHebrewGrow[] = ".אלמ ךסמל ותוא ולידגה וא ,ולש הניפה תא וררג :ןולחה תא ולידגה";

bool notice_shows(const PtyTerminal& t) { return t.shows(kNoticeStart); }

// Cells of a UTF-8 text, one a character; and its last n cells.
int cells(const std::string& utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
std::string last_cells(const std::string& utf8, int n) {
    std::size_t at = utf8.size();
    for (int left = n; at > 0 && left > 0;) {
        --at;
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) --left;
    }
    return utf8.substr(at);
}

// The notice in English and in Hebrew, the Hebrew against the right edge of the screen's 80
// columns (or of a narrower terminal), a line too long for the terminal losing its end.
TEST(SizeNotice, SaysItInEnglishAndHebrewAndHowToGrowTheWindow) {
    struct Case {
        int cols, rows;
    };
    for (Case c : {Case{80, 24}, Case{100, 20}, Case{50, 10}}) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        TempDir dir;
        fixture::plain_bank().write(dir.path);
        Options o = in_dir(dir.path);
        o.cols = c.cols;
        o.rows = c.rows;
        PtyTerminal t(LURMETA_BIN, o);
        ASSERT_TRUE(t.wait_for("the size notice", [&] { return t.shows("Make the window larger"); }));
        const int width = std::min(c.cols, 80);
        auto right_aligned = [&](int row, const std::string& text) {
            int n = cells(text);
            std::string want = n <= width ? text : last_cells(text, width);
            EXPECT_EQ(t.text(row, std::max(1, width - n + 1), std::min(n, width)), want) << "row " << row << "\n"
                                                                                         << t.dump();
            if (width > n) {
                EXPECT_EQ(t.text(row, 1, width - n), std::string(width - n, ' ')) << "row " << row;
            }
        };
        EXPECT_EQ(t.text(1, 1, std::min(width, 59)), std::string(kNoticeStart).substr(0, std::min(width, 59)));
        EXPECT_TRUE(t.text(2).starts_with("(this one has " + std::to_string(c.cols) + " columns and " +
                                          std::to_string(c.rows) + " rows)"));
        right_aligned(5, kHebrewNeeds);
        right_aligned(6, hebrew_size(c.cols, c.rows));
        right_aligned(7, kHebrewGrow);
        for (int row = 8; row <= c.rows; ++row) EXPECT_EQ(t.text(row), std::string(c.cols, ' ')) << "row " << row;
        // Asked first: the terminal may grow by itself.
        std::size_t asked = t.output().find(size_request(std::max(c.cols, 80), std::max(c.rows, 25)));
        ASSERT_NE(asked, std::string::npos) << "the terminal is never asked to grow";
        EXPECT_LT(asked, t.output().find("Make the window larger"));
        t.type("\x03");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(255));
        EXPECT_TRUE(terminal_restored(t));
        EXPECT_EQ(t.output().find(size_request(c.cols, c.rows)), std::string::npos)
            << "a terminal that did not grow is not asked for its size back";
    }
}

// Question 1 (its right answer is A) hidden by the notice: a wrong answer typed meanwhile is not
// taken, and once the terminal has grown the question still waits for its answer.
TEST(SizeNotice, KeysTypedWhileItShowsAreDropped) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    t.type("1");
    ASSERT_TRUE(wait_screen(t, "title-a"));
    t.type("\r");
    ASSERT_TRUE(at_question(t, 1));
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_for("the size notice", [&] { return notice_shows(t); }));
    t.type("b");
    ASSERT_TRUE(t.wait_input_read());
    t.resize(80, 25);
    ASSERT_TRUE(at_question(t, 1));
    t.type("a");
    ASSERT_TRUE(t.wait_for("a verdict", [&] { return t.shows(kGood) || t.shows(kWrong); }));
    EXPECT_TRUE(t.shows(kGood)) << "the key typed during the notice answered the question\n" << t.dump();
    t.type("\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(255));
    EXPECT_TRUE(terminal_restored(t));
}

// A terminal that carries out the request grows before any notice shows, and gets its size back
// at the end, whichever way the program ends.
struct Obeying {
    const char* name;
    int cols, rows;                         // at the start
    std::function<void(PtyTerminal&)> act;  // from the start to the end
    Ending want;
};
void PrintTo(const Obeying& c, std::ostream* out) { *out << c.name; }

void at_menu_then(PtyTerminal& t, const std::function<void()>& then) {
    ASSERT_TRUE(at_menu(t));
    then();
}

const Obeying kObeying[] = {
    {"Esc at the menu", 80, 24, [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x1b"); }); }, Ending::code(0)},
    {"Ctrl-C at the menu", 80, 24, [](PtyTerminal& t) { at_menu_then(t, [&] { t.type("\x03"); }); }, Ending::code(255)},
    {"SIGTERM", 80, 24, [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGTERM); }); },
     Ending::by_signal(SIGTERM)},
    {"SIGUSR2", 80, 24, [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGUSR2); }); },
     Ending::by_signal(SIGUSR2)},
    {"SIGSEGV", 80, 24, [](PtyTerminal& t) { at_menu_then(t, [&] { t.signal(SIGSEGV); }); },
     Ending::by_signal(SIGSEGV)},
    {"SIGTERM with the terminal not reading", 80, 24,
     [](PtyTerminal& t) {
         at_menu_then(t, [&] {
             ASSERT_TRUE(fill_terminal(t));
             t.signal(SIGTERM);
         });
     },
     Ending::by_signal(SIGTERM)},
    {"stopped and continued, then Esc, wider than needed", 90, 20,  // the width is kept
     [](PtyTerminal& t) {
         at_menu_then(t, [&] {
             t.signal(SIGTSTP);
             ASSERT_TRUE(t.wait_stopped());
             t.signal(SIGCONT);
             ASSERT_TRUE(wait_screen(t, "menu"));
             t.type("\x1b");
         });
     },
     Ending::code(0)},
};

class ObeyingTerminal : public ::testing::TestWithParam<Obeying> {};

TEST_P(ObeyingTerminal, GrowsWithoutTheNoticeAndGetsItsSizeBackAtTheEnd) {
    const Obeying& c = GetParam();
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.cols = c.cols;
    o.rows = c.rows;
    o.obeys_resize = true;
    PtyTerminal t(LURMETA_BIN, o);
    c.act(t);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), c.want);
    const std::string& out = t.output();
    std::size_t asked = out.find(size_request(std::max(c.cols, 80), 25));
    ASSERT_NE(asked, std::string::npos) << "the terminal is never asked to grow";
    EXPECT_EQ(out.find(kNoticeStart), std::string::npos) << "the notice showed";
    std::size_t back = out.rfind(size_request(c.cols, c.rows));
    ASSERT_NE(back, std::string::npos) << "the size is not given back";
    EXPECT_GT(back, out.rfind("\x1b[?7h")) << "the size is given back last";
    EXPECT_EQ(t.cols(), c.cols);
    EXPECT_EQ(t.rows(), c.rows);
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, ObeyingTerminal, ::testing::ValuesIn(kObeying), row_name<Obeying>);

// Made smaller while the program runs, an obeying terminal is asked to grow again and the menu
// comes back without the notice; at the end it gets the size it was made.
TEST(SizeNotice, ATerminalMadeSmallerMeanwhileIsAskedToGrowAgain) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.obeys_resize = true;
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    t.resize(80, 24);
    ASSERT_TRUE(wait_screen(t, "menu"));
    EXPECT_EQ(t.rows(), 25);
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_EQ(t.output().find(kNoticeStart), std::string::npos) << "the notice showed";
    EXPECT_NE(t.output().find(size_request(80, 24)), std::string::npos) << "the size is not given back";
    EXPECT_EQ(t.rows(), 24);
    EXPECT_TRUE(terminal_restored(t));
}

// A terminal that ignores the request, then is made larger than asked by its user: the user's
// size stays at the end.
TEST(SizeNotice, ASizeTheUserChoseIsLeftAtTheEnd) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.rows = 24;
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(t.wait_for("the size notice", [&] { return notice_shows(t); }));
    t.resize(100, 30);
    ASSERT_TRUE(at_menu(t));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_NE(t.output().find(size_request(80, 25)), std::string::npos);
    EXPECT_EQ(t.output().find(size_request(80, 24)), std::string::npos) << "the user's size is taken away";
    EXPECT_TRUE(terminal_restored(t));
}

}  // namespace
}  // namespace e2e
