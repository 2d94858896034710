// lurmeta end to end on a pseudo-terminal: the opening screen and the menu in both colour modes,
// a terminal too small, the command line, one whole exam, and broken and unusual banks.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/e2e/steps.h"
#include "tests/support/fixture_bank.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The continue prompts, as the screen shows them.
constexpr char kRet[] = "ESC-האיציל ENTER-ךשמהל  שקה";
constexpr char kRet1[] = " ENTER-ךשמהל  שקה";

// Cells that a UTF-8 text takes: one per character.
int cells(std::string_view utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A continue prompt on row 25 from col, the cursor shown for its key.
bool prompt_at(const PtyTerminal& t, int col, std::string_view prompt) {
    return t.cursor_visible() && t.text(25, col, cells(prompt)) == prompt;
}

TEST(ShellE2e, OpeningScreenAndMenuLookAsTheirGoldenScreens) {
    struct Case {
        const char* name;
        bool truecolor;
        const char* key;  // passes the opening screen
    };
    const Case cases[] = {
        {"24-bit colours, a letter", true, "x"},
        {"16 colours, Esc", false, "\x1b"},  // Esc only ends the opening screen's wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fixture::plain_bank().write(dir.path);
        PtyTerminal t(LURMETA_BIN, in_dir(dir.path, c.truecolor));
        Compare how;
        how.truecolor = c.truecolor;
        ASSERT_TRUE(wait_screen(t, "opening", how));
        t.type(c.key);
        ASSERT_TRUE(wait_screen(t, "menu", how));
        t.type("\x1b");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(0));
        how.cursor = false;
        EXPECT_EQ(first_differences(differences(t, golden("menu"), how)), "") << "the menu stays";
        EXPECT_TRUE(terminal_restored(t));
    }
}

TEST(ShellE2e, ATerminalTooSmallShowsANoticeUntilItGrows) {
    struct Case {
        const char* name;
        bool at_menu;       // shrinks while the menu is shown; else starts small
        std::string typed;  // during the notice
        bool grows;         // to 80 x 25
        Ending want;
    };
    const Case cases[] = {
        {"the opening screen follows", false, "", true, Ending::code(0)},
        // Nobody can answer what they cannot see: neither key ends the opening screen.
        {"keys typed meanwhile are dropped", false, "a\x1b", true, Ending::code(0)},
        {"Ctrl-C still ends the program", false, "\x03", false, Ending::code(255)},
        {"the menu comes back whole", true, "", true, Ending::code(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fixture::plain_bank().write(dir.path);
        Options o = in_dir(dir.path);
        if (!c.at_menu) {
            o.cols = 70;
            o.rows = 20;
        }
        PtyTerminal t(LURMETA_BIN, o);
        if (c.at_menu) {
            ASSERT_TRUE(at_menu(t));
            t.resize(70, 20);
        }
        ASSERT_TRUE(t.wait_for("the size notice", [&] {
            return t.shows("Lurmeta needs a terminal of at least 80 columns and 25 rows") &&
                   t.shows("70 columns and 20 rows");
        }));
        t.type(c.typed);
        if (c.grows) {
            ASSERT_TRUE(t.wait_input_read());  // taken while the notice shows
            t.resize(80, 25);
        }
        if (c.at_menu) {
            ASSERT_TRUE(wait_screen(t, "menu"));
            t.type("\x1b");
        } else if (c.grows) {
            ASSERT_TRUE(wait_screen(t, "opening"));
            t.type("x");
            ASSERT_TRUE(wait_screen(t, "menu"));
            t.type("\x1b");
        }
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), c.want);
        if (c.grows) expect_menu_stays(t);
        EXPECT_TRUE(terminal_restored(t));
    }
}

// Keys typed before the program starts wait for it, in order: the letter ends the opening screen,
// then Esc ends the menu (the other way round the menu would wait for a key).
TEST(ShellE2e, KeysTypedBeforeTheStartWaitInOrder) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.typed_ahead = "x\x1b";
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    expect_menu_stays(t);
    EXPECT_TRUE(terminal_restored(t));
}

// What the terminal's master side reads once no slave is open: all that was written to it.
std::string terminal_output(int master) {
    std::string out;
    char buf[4096];
    for (pollfd p{master, POLLIN, 0}; poll(&p, 1, PtyTerminal::kDefaultTimeoutMs) > 0;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO: nothing more
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(ShellE2e, CommandLineAndNoTerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string tty = ttyname(slave);
    TempDir dir;
    const std::string file = dir.path + "/out";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string in, out;  // standard input; standard output to this file or terminal ("": a pipe)
        Ending want;
        std::string says;                     // in standard output ("": nothing at all)
        std::vector<std::string> complaints;  // in standard error (none: nothing at all)
    };
    const Case cases[] = {
        {"--help", {"--help"}, "/dev/null", "", Ending::code(0), "usage: lurmeta", {}},
        {"--version", {"--version"}, "/dev/null", "", Ending::code(0), "lurmeta 1.", {}},
        {"an unknown argument", {"--bogus"}, "/dev/null", "", Ending::code(2), "", {"--bogus", "usage: lurmeta"}},
        {"not a terminal", {}, "/dev/null", file, Ending::code(2), "", {"terminal"}},
        {"output not a terminal", {}, tty, file, Ending::code(2), "", {"terminal"}},
        // Last: the terminal's output is read once it is closed. Nothing may reach it, not even
        // a mode that would then be left set.
        {"input not a terminal", {}, "/dev/null", tty, Ending::code(2), "", {"terminal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainRun r = run_plain(LURMETA_BIN, c.args, c.in, c.out);
        EXPECT_EQ(r.ending, c.want);
        std::string out = r.out;
        if (c.out == tty) {
            close(slave);
            out = terminal_output(master);
        } else if (!c.out.empty()) {
            out = fixture::read_file(c.out);
        }
        if (c.says.empty()) {
            EXPECT_EQ(out, "") << "nothing goes to standard output";
        } else {
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
        }
        if (c.complaints.empty()) {
            EXPECT_EQ(r.err, "");
        }
        for (const std::string& what : c.complaints) EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
    }
    close(master);
}

// Exam 3 of the plain bank: its eight questions in order, the answer given to each and whether it
// is right (question n's right letter is "ABCD"[(n-1) % 4]); five right give 62.5, shown as 62.
TEST(ShellE2e, AWholeExamEndsWithItsGrade) {
    struct Step {
        int question;
        const char* answer;
        bool right;
    };
    const Step steps[] = {
        {5, "A", true},  {6, "b", true},  // a lower-case letter counts as its capital
        {39, "C", true}, {40, "A", false}, {41, "A", true}, {42, "C", false}, {95, "D", false}, {96, "d", true},
    };
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    t.type("4");
    ASSERT_TRUE(wait_screen(t, "title-exam"));
    t.type("3\r");
    for (const Step& s : steps) {
        SCOPED_TRACE("question " + std::to_string(s.question));
        ASSERT_TRUE(at_question(t, s.question));  // its badge shows it is the next in order
        t.type(s.answer);
        const char* verdict = s.right ? "הפי" : "יוגש";  // good, wrong
        ASSERT_TRUE(t.wait_for(std::string("the verdict ") + verdict, [&] { return t.shows(verdict); }));
        ASSERT_TRUE(t.wait_for("the continue prompt", [&] { return prompt_at(t, 20, kRet1); }));
        t.type("\r");
    }
    ASSERT_TRUE(t.wait_for("the result", [&] {
        return t.text(8, 30, 8) == "62 ךנויצ" && prompt_at(t, 20, kRet1);  // grade 62, and its prompt
    }));
    EXPECT_EQ(t.text(5, 30, 11), "3 רפסמ ןחבמ");  // exam number 3
    EXPECT_EQ(t.fg(30, 5), pc_foreground(12, false));
    EXPECT_EQ(t.fg(30, 8), pc_foreground(14, false));
    t.type("\r");
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
}

// Broken banks: each ends the program before the menu with one message per problem on standard
// error, naming the file and the question. Files that are not regular files (a FIFO that nobody
// writes, which must not keep the open waiting; a directory; a device) are refused at once.
struct BrokenBank {
    const char* name;
    std::function<void(const std::string& dir)> make;
    std::vector<std::string> named;  // what the messages name
    bool may_fall_back = false;      // neither file here: the installed bank may serve instead
    const char* once = nullptr;      // said exactly once
};
void PrintTo(const BrokenBank& b, std::ostream* out) { *out << b.name; }

void write_plain(const std::string& dir) { fixture::plain_bank().write(dir); }

constexpr char kNotRegular[] = "is not a regular file";

void replace_by_fifo(const std::string& dir, const std::string& file) {
    write_plain(dir);
    fs::remove(dir + file);
    ASSERT_EQ(mkfifo((dir + file).c_str(), 0644), 0);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

const BrokenBank kBrokenBanks[] = {
    {"xr.dat missing",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.dat");
     },
     {"xr.dat"}},
    {"xr.ind missing",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.ind");
     },
     {"xr.ind"}},
    {"both missing", [](const std::string&) {}, {"xr.dat", "xr.ind"}, true},
    {"an index of 120 records",  // record 0 and questions 1 to 119: question 120 is missing
     [](const std::string& d) {
         write_plain(d);
         fs::resize_file(d + "/xr.ind", 120 * 9);
     },
     {"xr.ind", "120"}},
    {"a question's lines run past the end of xr.dat",
     [](const std::string& d) {
         auto b = fixture::plain_bank();
         b.index[77].T2 = static_cast<int16_t>(b.lines.size() + 5);
         b.write(d);
     },
     {"xr.ind", "question 77", "xr.dat"}},
    {"an explanation runs past the end of xr.dat",
     [](const std::string& d) {
         auto b = fixture::plain_bank();
         b.index[20].T4 = 30000;
         b.write(d);
     },
     {"xr.ind", "question 20", "xr.dat"}},
    {"a negative record number",
     [](const std::string& d) {
         auto b = fixture::plain_bank();
         b.index[12].T1 = -3;
         b.write(d);
     },
     {"xr.ind", "question 12"}},
    {"xr.ind is a directory",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.ind");
         fs::create_directory(d + "/xr.ind");
     },
     {"xr.ind"},
     false,
     kNotRegular},
    {"xr.dat is a directory",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.dat");
         fs::create_directory(d + "/xr.dat");
     },
     {"xr.dat"},
     false,
     kNotRegular},
    {"xr.dat is a FIFO", [](const std::string& d) { replace_by_fifo(d, "/xr.dat"); }, {"xr.dat"}, false, kNotRegular},
    {"xr.ind is a FIFO", [](const std::string& d) { replace_by_fifo(d, "/xr.ind"); }, {"xr.ind"}, false, kNotRegular},
    {"xr.dat is dev zero",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.dat");
         fs::create_symlink("/dev/zero", d + "/xr.dat");
     },
     {"xr.dat"},
     false,
     kNotRegular},
    {"xr.ind is a symlink to a directory",
     [](const std::string& d) {
         write_plain(d);
         fs::remove(d + "/xr.ind");
         fs::create_directory(d + "/elsewhere");
         fs::create_symlink(d + "/elsewhere", d + "/xr.ind");
     },
     {"xr.ind"},
     false,
     kNotRegular},
};

class BrokenBanks : public ::testing::TestWithParam<BrokenBank> {};

TEST_P(BrokenBanks, EndBeforeTheMenuNamingTheFileAndQuestion) {
    const BrokenBank& b = GetParam();
    TempDir dir;
    b.make(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(pass_opening(t));
    const GoldenScreen& menu = golden("menu");
    ASSERT_TRUE(t.wait_for("the end or the menu",
                           [&] { return t.ending() || (b.may_fall_back && differences(t, menu, {}).empty()); }));
    if (!t.ending()) {  // the installed bank served
        t.type("\x1b");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(0));
        EXPECT_TRUE(terminal_restored(t));
        return;
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(1));
    const std::string& err = t.errors();
    EXPECT_TRUE(err.starts_with("lurmeta: ")) << err;
    for (const std::string& name : b.named) EXPECT_NE(err.find(name), std::string::npos) << name << " in:\n" << err;
    if (b.once) {
        EXPECT_EQ(occurrences(err, b.once), 1u) << err;
    }
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenBanks, ::testing::ValuesIn(kBrokenBanks), row_name<BrokenBank>);

// With standard error on the terminal itself, the messages come after the terminal is given back:
// each on a line of its own from column 1, as the restored output settings make of "\n".
TEST(ShellE2e, BankMessagesFollowTheRestoredTerminal) {
    TempDir dir;
    auto b = fixture::plain_bank();
    b.index[12].T1 = -3;
    b.index[77].T2 = 30000;
    b.write(dir.path);
    Options o = in_dir(dir.path);
    o.stderr_to_pipe = false;
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(pass_opening(t));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(1));
    EXPECT_TRUE(terminal_restored(t));
    std::size_t restored = t.output().rfind("\x1b[?7h");
    ASSERT_NE(restored, std::string::npos);
    std::string after = t.output().substr(restored);
    for (const char* q : {"question 12", "question 77"}) {
        EXPECT_NE(after.find(q), std::string::npos) << q << " is said only after the terminal is restored";
        int row = 1;
        while (row <= t.rows() && t.text(row).find(q) == std::string::npos) ++row;
        ASSERT_LE(row, t.rows()) << q << " is not on the screen\n" << t.dump();
        EXPECT_EQ(t.text(row, 1, 9), "lurmeta: ") << "the message of " << q << " starts its line\n" << t.dump();
    }
}

// Banks that must still work: the first question of section A is shown from each.
struct WorkingBank {
    const char* name;
    std::function<void(const std::string& dir)> make;
    std::function<void(const PtyTerminal&)> check;  // on the first question's screen
    bool as_another_user = false;                   // as root, read-only files are only read-only to others
};
void PrintTo(const WorkingBank& b, std::ostream* out) { *out << b.name; }

const std::string kLongStem = "Question 1 " + std::string(59, '=');  // 70 characters

const WorkingBank kWorkingBanks[] = {
    {"a length byte of 200 is read as 70",
     [](const std::string& d) {
         auto b = fixture::plain_bank();
         b.lines[1] = kLongStem;  // record 1: question 1's stem
         b.length_override = {{1, 200}};
         b.write(d);
     },
     [](const PtyTerminal& t) {
         EXPECT_EQ(t.text(4, 3, 70), kLongStem);
         EXPECT_EQ(t.text(4, 73, 7), std::string(7, ' ')) << "nothing past the 70 characters";
     }},
    {"control bytes in a line show as glyphs",
     [](const std::string& d) {
         auto b = fixture::plain_bank();
         // Escape sequences, and CSI in its 8-bit form (the literal is split where the hex escape ends).
         b.lines[1] = "Q1 \x1b[2J\x1b]2;title\x1b\\ \x9b"
                      "31m end";
         b.write(d);
     },
     [](const PtyTerminal& t) {
         const std::string shown = "Q1 ←[2J←]2;title←\\ ¢31m end";
         EXPECT_EQ(t.text(4, 3, cells(shown)), shown);
         EXPECT_EQ(t.text(3, 30, 18), "םיאתמה עטקה תא רחב") << "the screen was not cleared";
     }},
    {"read-only bank files",
     [](const std::string& d) {
         write_plain(d);
         for (const char* f : {"/xr.dat", "/xr.ind"}) fs::permissions(d + f, fs::perms(0444));
         fs::permissions(d, fs::perms(0755));
     },
     [](const PtyTerminal& t) { EXPECT_EQ(t.text(4, 3, 10), "Question 1"); }, true},
};

// The user the program runs as for a read-only bank: someone who cannot write the files. Root can
// write any file, so root's tests switch to nobody; nobody must be able to reach the program and
// the bank.
std::optional<std::pair<uid_t, gid_t>> reader_for(const std::string& dir, std::string& why_not) {
    if (geteuid() != 0) return std::nullopt;  // the files are read-only to this user already
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        why_not = "no user nobody to run as";
        return std::nullopt;
    }
    std::pair<uid_t, gid_t> who{nobody->pw_uid, nobody->pw_gid};
    pid_t pid = fork();
    if (pid == 0) {
        auto [uid, gid] = who;
        bool ok = setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0 && access(LURMETA_BIN, X_OK) == 0 &&
                  access(dir.c_str(), X_OK) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why_not = "user nobody cannot reach the program or the bank";
        return std::nullopt;
    }
    return who;
}

class WorkingBanks : public ::testing::TestWithParam<WorkingBank> {};

TEST_P(WorkingBanks, ShowTheFirstQuestion) {
    const WorkingBank& b = GetParam();
    TempDir dir;
    b.make(dir.path);
    Options o = in_dir(dir.path);
    if (b.as_another_user) {
        std::string why_not;
        o.run_as = reader_for(dir.path, why_not);
        if (!why_not.empty()) GTEST_SKIP() << why_not;
    }
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    t.type("1");
    ASSERT_TRUE(wait_screen(t, "title-a"));
    t.type("\r");
    ASSERT_TRUE(t.wait_for("question 1", [&] { return t.text(25, 74, 3) == "[1]" && t.cursor_visible(); }));
    b.check(t);
    t.type("a");
    ASSERT_TRUE(t.wait_for("the continue prompt", [&] { return prompt_at(t, 25, kRet); }));
    t.type("\x1b");  // ends the section
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, WorkingBanks, ::testing::ValuesIn(kWorkingBanks), row_name<WorkingBank>);

}  // namespace
}  // namespace e2e
