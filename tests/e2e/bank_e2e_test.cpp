// lurmeta end to end on a pseudo-terminal, around its bank: the bank's folder chosen with --bank
// or LURMETA_BANK, the bank installed with the program found from wherever it is installed, a
// signal while a read of the bank is held up, and messages to a standard error nobody reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/e2e/steps.h"

#ifndef LURMETA_STALL_READ
#error "LURMETA_STALL_READ must name the library that stalls a read"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The plain bank with question 1's stem as given: which bank a run showed.
void write_bank(const std::string& dir, const std::string& stem) {
    fixture::Question q = fixture::plain(1);
    q.lines[0] = stem;
    fs::create_directories(dir);
    fixture::plain_bank({{1, q}}).write(dir);
}

// From the menu to question 1 of section A, waiting for its answer.
::testing::AssertionResult at_question_1(PtyTerminal& t) {
    auto menu = at_menu(t);
    if (!menu) return menu;
    t.type("1");
    auto title = wait_screen(t, "title-a");
    if (!title) return title;
    t.type("\r");
    return t.wait_for("question 1", [&] { return t.text(25, 74, 3) == "[1]" && t.cursor_visible(); });
}

// Question 1 answered, the section left with Esc at its prompt, the program with Esc at the menu.
void leave_from_question_1(PtyTerminal& t) {
    t.type("a");
    ASSERT_TRUE(t.wait_for("the continue prompt", [&] { return t.shows("ESC-האיציל"); }));
    t.type("\x1b");
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
}

// The working directory holds a bank of its own ("Here 1"), "chosen" another ("Chosen 1"),
// "env" a third ("Env 1"); "half" holds xr.dat only.
struct ChosenBank {
    const char* name;
    std::vector<std::string> args;   // {dir} stands for the test's directory
    std::optional<std::string> env;  // LURMETA_BANK
    const char* shows;               // question 1's stem; nullptr: the program ends with exit 1
    const char* named = nullptr;     // then the message names this file
};
void PrintTo(const ChosenBank& b, std::ostream* out) { *out << b.name; }

const ChosenBank kChosenBanks[] = {
    {"no choice reads the working directory", {}, std::nullopt, "Here 1"},
    {"bank option", {"--bank", "{dir}/chosen"}, std::nullopt, "Chosen 1"},
    {"bank option with equals sign", {"--bank={dir}/chosen"}, std::nullopt, "Chosen 1"},
    {"the variable", {}, "{dir}/env", "Env 1"},
    {"the option wins over the variable", {"--bank", "{dir}/chosen"}, "{dir}/env", "Chosen 1"},
    {"an empty variable counts as none", {}, "", "Here 1"},
    {"a file missing from the chosen folder is an error",
     {"--bank", "{dir}/half"},
     std::nullopt,
     nullptr,
     "half/xr.ind: cannot be opened"},
    {"also when the variable chose it", {}, "{dir}/half", nullptr, "half/xr.ind: cannot be opened"},
    {"a chosen folder that is not there",
     {"--bank", "{dir}/nowhere"},
     std::nullopt,
     nullptr,
     "nowhere/xr.dat: cannot be opened"},
    // A name that holds escape sequences (a title change, a clear, red): shown, never sent.
    {"a name with escape sequences is shown as text",
     {"--bank", "{dir}/\x1b]0;owned\x07\x1b[2J\x1b[31m"},
     std::nullopt,
     nullptr,
     "/\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m/xr.dat: cannot be opened"},
    {"also when the variable names it", {}, "{dir}/\x1b[31mred", nullptr, "/\\x1b[31mred/xr.dat: cannot be opened"},
};

std::string with_dir(std::string s, const std::string& dir) {
    if (auto at = s.find("{dir}"); at != std::string::npos) s.replace(at, 5, dir);
    return s;
}

class ChosenBanks : public ::testing::TestWithParam<ChosenBank> {};

TEST_P(ChosenBanks, ComeFromTheChosenFolderAndNeverFallBack) {
    const ChosenBank& b = GetParam();
    TempDir dir;
    write_bank(dir.path, "Here 1");
    write_bank(dir.path + "/chosen", "Chosen 1");
    write_bank(dir.path + "/env", "Env 1");
    write_bank(dir.path + "/half", "Half 1");
    fs::remove(dir.path + "/half/xr.ind");
    Options o = in_dir(dir.path);
    for (const std::string& a : b.args) o.args.push_back(with_dir(a, dir.path));
    if (b.env) o.env["LURMETA_BANK"] = with_dir(*b.env, dir.path);
    PtyTerminal t(LURMETA_BIN, o);
    if (b.shows) {
        ASSERT_TRUE(at_question_1(t));
        EXPECT_EQ(t.text(4, 3, static_cast<int>(std::string(b.shows).size())), b.shows);
        leave_from_question_1(t);
    } else {
        ASSERT_TRUE(pass_opening(t));
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(1));
        EXPECT_NE(t.errors().find(b.named), std::string::npos) << t.errors();
        EXPECT_EQ(t.errors().find_first_of("\x1b\x07"), std::string::npos) << "no control character written";
    }
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, ChosenBanks, ::testing::ValuesIn(kChosenBanks), row_name<ChosenBank>);

// A lock on the bank's folder, which any user who can read it can take, holds no student: the
// drill goes on to its questions, and Ctrl-C ends it while it waits.
TEST(BankE2e, ALockHeldByAnotherHoldsNoStudent) {
    TempDir dir;
    write_bank(dir.path + "/bank", "Locked 1");
    const int fd = ::open((dir.path + "/bank").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Options o = in_dir(dir.path);
    o.args = {"--bank", dir.path + "/bank"};
    {
        PtyTerminal t(LURMETA_BIN, o);
        ASSERT_TRUE(at_question_1(t));
        EXPECT_EQ(t.text(4, 3, 8), "Locked 1");
        leave_from_question_1(t);
        EXPECT_TRUE(terminal_restored(t));
    }
    {
        PtyTerminal t(LURMETA_BIN, o);
        ASSERT_TRUE(pass_opening(t));
        t.type("\x03");  // Ctrl-C while the drill waits for the lock
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(255));
        EXPECT_FALSE(t.shows("<1>")) << "ended from the wait, before the menu was drawn";
        EXPECT_TRUE(terminal_restored(t));
    }
    ::close(fd);
}

TEST(BankE2e, WrongBankOptionsAreRefusedBeforeTheTerminalIsTaken) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--bank"}, "'--bank' needs a directory"},
        {{"--bank", ""}, "not an empty name"},
        {{"--bank="}, "not an empty name"},
        {{"--bank", "a", "--bank", "b"}, "'--bank' is given twice"},
        {{"--bank", "a", "extra"}, "unknown argument 'extra'"},
        {{"--help", "--bank", "a"}, "--help takes no arguments, not '--bank'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        PlainRun r = run_plain(LURMETA_BIN, c.args);
        EXPECT_EQ(r.ending, Ending::code(2));
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: lurmeta"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Standard error a pipe whose reader is gone: the bank's messages cannot be written, and the
// program still ends with exit code 1 and the terminal given back, not by SIGPIPE.
TEST(BankE2e, ABankErrorWithNobodyReadingStandardErrorStillExitsWithCode1) {
    TempDir dir;
    write_bank(dir.path, "Question 1");
    fs::remove(dir.path + "/xr.dat");
    Options o = in_dir(dir.path);
    o.stderr_reader_gone = true;
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(pass_opening(t));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(1));
    EXPECT_TRUE(terminal_restored(t));
}

// A read of the bank held up by its file system (the preloaded library stalls the first read of
// one file until a signal comes, which then fails with EINTR): a signal that ends the program
// ends it as that signal does, the terminal given back and no bank error said; one that ends
// nothing lets the read be made again, and the program goes on.
struct StalledRead {
    const char* name;
    const char* file;  // stalled: xr.ind is first read by the opening check, xr.dat by question 1
    int signal;
    Ending want;  // for a signal that ends nothing: the end after Esc at the menu
};
void PrintTo(const StalledRead& s, std::ostream* out) { *out << s.name; }

const StalledRead kStalledReads[] = {
    {"SIGTERM during the opening check", "/xr.ind", SIGTERM, Ending::by_signal(SIGTERM)},
    {"SIGHUP during the opening check", "/xr.ind", SIGHUP, Ending::by_signal(SIGHUP)},
    {"SIGINT during the opening check", "/xr.ind", SIGINT, Ending::code(255)},
    {"SIGWINCH during the opening check", "/xr.ind", SIGWINCH, Ending::code(0)},
    {"SIGTERM while a question is read", "/xr.dat", SIGTERM, Ending::by_signal(SIGTERM)},
    {"SIGQUIT while a question is read", "/xr.dat", SIGQUIT, Ending::by_signal(SIGQUIT)},
};

class StalledReads : public ::testing::TestWithParam<StalledRead> {};

TEST_P(StalledReads, ASignalEndsTheProgramAsThatSignalDoes) {
    const StalledRead& s = GetParam();
    TempDir dir;
    write_bank(dir.path, "Question 1");
    const std::string mark = dir.path + "/stalled";
    Options o = in_dir(dir.path);
    o.env = {{"LD_PRELOAD", LURMETA_STALL_READ},
             {"LURMETA_STALL", s.file},
             {"LURMETA_STALL_MARK", mark},
             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    PtyTerminal t(LURMETA_BIN, o);
    const bool at_opening = std::string(s.file) == "/xr.ind";
    if (at_opening) {
        ASSERT_TRUE(pass_opening(t));
    } else {
        ASSERT_TRUE(at_menu(t));
        t.type("1");
        ASSERT_TRUE(wait_screen(t, "title-a"));
        t.type("\r");
    }
    ASSERT_TRUE(t.wait_for("the stalled read", [&] { return fs::exists(mark); }));
    t.signal(s.signal);
    if (s.want == Ending::code(0)) {
        ASSERT_TRUE(wait_screen(t, "menu"));
        t.type("\x1b");
    }
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), s.want);
    EXPECT_EQ(t.errors(), "") << "no bank error for an interrupted read";
    EXPECT_TRUE(terminal_restored(t));
}

INSTANTIATE_TEST_SUITE_P(Table, StalledReads, ::testing::ValuesIn(kStalledReads), row_name<StalledRead>);

// `cmake --install` to a prefix of one's own gives a program that finds the bank installed with
// it from any working directory, also after the whole installation has moved elsewhere; nothing
// is installed outside the prefix.
TEST(BankE2e, AnInstallationToAnyPrefixFindsItsBank) {
    TempDir root;
    const std::string prefix = root.path + "/prefix";
    const std::string log = root.path + "/install.log";
    const std::string command = std::string("'") + CMAKE_COMMAND + "' --install '" + LURMETA_BUILD_DIR +
                                "' --prefix '" + prefix + "' > '" + log + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    int installed = 0;
    for (std::size_t at = said.find("Installing: "); at != std::string::npos; at = said.find("Installing: ", at + 1)) {
        ++installed;
        EXPECT_EQ(said.compare(at + 12, prefix.size() + 1, prefix + "/"), 0) << "outside the prefix:\n" << said;
    }
    EXPECT_GT(installed, 0) << said;
    // The installed bank replaced by the plain one, so that the screen shows it was the one read.
    write_bank(prefix + "/share/lurmeta", "Installed 1");
    const std::string moved = root.path + "/moved";
    for (const std::string& at : {prefix, moved}) {
        SCOPED_TRACE(at);
        if (at == moved) fs::rename(prefix, moved);
        TempDir elsewhere;  // holds no bank
        PtyTerminal t(at + "/bin/lurmeta", in_dir(elsewhere.path));
        ASSERT_TRUE(at_question_1(t));
        EXPECT_EQ(t.text(4, 3, 11), "Installed 1");
        leave_from_question_1(t);
        EXPECT_TRUE(terminal_restored(t));
    }
}

}  // namespace
}  // namespace e2e
