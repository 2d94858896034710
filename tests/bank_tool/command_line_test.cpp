// The command lines of both programs, attacked: arguments that used to be taken silently or
// named wrongly, and a standard output that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/compile.h"
#include "tools/bankfiles.h"

namespace {

namespace fs = std::filesystem;

// Each wrong command line is an error (exit 2) that names what the user wrote, and nothing is
// written anywhere.
TEST(CommandLine, NamesWhatIsWrongWithTheArguments) {
    // In a directory of its own: a build that took -o '' would write into the working directory.
    const std::string dir = fixture::temp_dir();
    fs::current_path(dir);
    std::vector<std::string> sources;
    for (const auto& f : banktest::shipped_sources()) {
        std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
        sources.push_back(f.name);
    }
    auto build = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), sources.begin(), sources.end());
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    const std::string bank = fixture::plain_bank_dir();
    std::ofstream(dir + "/file") << "a file\n";

    const struct {
        std::vector<std::string> args;
        std::string says;  // the first line on standard error
    } cases[] = {
        {build({"-o", ""}), "-o '': an empty name is not a directory"},
        {build({"-o", "a", "-o", "b"}), "-o given twice ('a' and 'b')"},
        {build({"--force", "-o", "a"}), "unknown option '--force'"},
        {build({"-o", "file"}), "file: is not a directory"},  // not the name of a file written inside it
        {{"dump", bank, "-o", ""}, "-o '': an empty name is not a file"},
        {{"dump", bank, "-o", "a", "-o", "b"}, "-o given twice ('a' and 'b')"},
        {{"--help", "extra"}, "--help takes no arguments, not 'extra'"},
        {{"--version", "extra"}, "--version takes no arguments, not 'extra'"},
        {{"show", bank, "3", "--wrong", "--answer", "C"}, "--wrong and --answer cannot be given together"},
        {{"show", bank, "3", "--answer", "C", "--wrong"}, "--answer and --wrong cannot be given together"},
        {{"show", bank, "3", "--answer", "A", "--answer", "B"}, "--answer given twice"},
        {{"show", bank, "3", "--answer", "AB"}, "--answer takes one printable character, not 'AB'"},
    };
    const std::vector<std::string> was = banktest::listing(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const banktest::Ran r = banktest::run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "lurmeta-bank: " + c.says);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(banktest::listing(dir), was);
    }

    // The program names the argument that is wrong, not the option before it.
    const banktest::Ran r = banktest::run_program(LURMETA_BIN, {"--help", "extra"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "lurmeta: --help takes no arguments, not 'extra'");
    EXPECT_EQ(r.out, "");
}

// Output that cannot be written (a full disk) is an error like any other: said, and exit 2.
// Names from outside (paths, the state directory) reach the terminal with their control
// characters shown as \xHH, from both programs.
TEST(CommandLine, BothProgramsShowTheControlCharactersOfNamesFromOutside) {
    const std::string dir = fixture::temp_dir();
    const std::string hostile = dir + "/\x1b]0;owned\x07\x1b[2J";
    const std::string shown = dir + "/\\x1b]0;owned\\x07\\x1b[2J";
    const struct {
        std::vector<std::string> args;  // run through env, so that a variable can be set
        std::string says;
    } cases[] = {
        {{LURMETA_BANK_BIN, "check", hostile}, shown},
        {{LURMETA_BANK_BIN, "dump", hostile}, shown},
        {{LURMETA_BANK_BIN, "build", hostile + ".gift", "-o", dir + "/out"}, shown},
        {{LURMETA_BANK_BIN, "check", hostile + ".gift",
          "\x9b"
          "31m.gift"},
         shown},
        {{LURMETA_BIN, "--results", "--bank", hostile, "\x1b[31m"}, "unknown argument '\\x1b[31m'"},
        {{"XDG_STATE_HOME=" + hostile, "LANG=en_GB.UTF-8", LURMETA_BIN, "--results"}, shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const banktest::Ran r = banktest::run_program("/usr/bin/env", c.args);
        const std::string all = r.out + r.err;
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        EXPECT_EQ(all.find_first_of("\x1b\x07\x9b"), std::string::npos) << all;
    }
}

TEST(CommandLine, BothProgramsSayWhenStandardOutputCannotBeWritten) {
    const std::string bank = fixture::temp_dir();
    std::string error;
    ASSERT_TRUE(banktool::write_bank(bank, banktool::build(banktest::shipped_sources()).bank, error)) << error;
    auto broken = fixture::plain_bank();
    broken.index[40].TA = '5';
    const std::string bad = fixture::temp_dir();
    broken.write(bad);

    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* name;
    } cases[] = {
        {LURMETA_BANK_BIN, {"dump", bank}, "lurmeta-bank"},
        {LURMETA_BANK_BIN, {"check", bad}, "lurmeta-bank"},
        {LURMETA_BANK_BIN, {"show", bank, "1"}, "lurmeta-bank"},
        {LURMETA_BANK_BIN, {"--help"}, "lurmeta-bank"},
        {LURMETA_BANK_BIN, {"--version"}, "lurmeta-bank"},
        {LURMETA_BIN, {"--help"}, "lurmeta"},
        {LURMETA_BIN, {"--version"}, "lurmeta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.front());
        const banktest::Ran r = banktest::run_program(c.program, c.args, "/dev/full");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, std::string(c.name) + ": standard output: cannot be written: No space left on device\n");
    }
    // And to an output that can be written, all of it.
    const banktest::Ran dumped = banktest::run_program(LURMETA_BANK_BIN, {"dump", bank});
    EXPECT_EQ(dumped.code, 0);
    EXPECT_EQ(dumped.out, banktest::run({"dump", bank}).out);
}

}  // namespace
