// `show` draws a question with the program's own question screen and reveal: the same screens as
// the drill's scenario tests, byte for byte, and the command line around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"
#include "tools/cli.h"
#include "tools/compile.h"
#include "tools/show.h"

namespace {

// Both worked questions get this same text and differ only in number and right letter, so the
// caller picks the letter while the stem and options stay fixed for the golden screens.
fixture::Question three_stem_lines(char ta) {
    return {ta, {"Stem one", "Stem two", "Stem three", "(A) alpha", "(B) beta", "(C) gamma", "(D) delta"}, {}};
}

std::string golden(const std::string& name) {
    return banktest::read_file(std::string(LURMETA_GOLDEN_DIR) + "/" + name + ".txt");
}

// Builds the bank from its sources into a fresh directory. A failed write is recorded but does not
// stop the test, since a fatal assertion cannot be used in a function that returns a value.
std::string shipped_bank_dir() {
    const std::string dir = fixture::temp_dir();
    std::string error;
    EXPECT_TRUE(banktool::write_bank(dir, banktool::build(banktest::shipped_sources()).bank, error)) << error;
    return dir;
}

TEST(Show, DrawsWhatTheDrillDraws) {
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank({{1, three_stem_lines('B')}, {31, three_stem_lines('B')}}).write(dir);
    const auto here = std::filesystem::current_path();
    // The first pair names its type because a nested brace list alone gives the loop nothing to
    // deduce from. Question 1 is compared with the worked-a screens and question 31 with worked-b.
    for (const auto& [n, form] : {std::pair{1, "a"}, {31, "b"}}) {
        SCOPED_TRACE(n);
        // The key is lower-case while the stored answer is 'B', so s.right below also shows that
        // case is ignored.
        banktool::Shown s = banktool::show(dir, n, 'b', false);
        EXPECT_EQ(scenario::dump(s.before), golden(std::string("worked-") + form + "-answer"));
        EXPECT_EQ(scenario::dump(s.after), golden(std::string("worked-") + form + "-reveal"));
        EXPECT_TRUE(s.right);
    }
    // The current directory belongs to the whole process: a call that left it changed would shift
    // relative paths for whatever runs next.
    EXPECT_EQ(std::filesystem::current_path(), here);
}

TEST(Show, AnswersRightByDefaultAndWrongOnRequest) {
    const std::string dir = shipped_bank_dir();
    const banktool::Bank bank = banktool::build(banktest::shipped_sources()).bank;
    for (int n : {1, 45, 111}) {
        SCOPED_TRACE(n);
        // Record 0 comes before the questions, so question n sits at index n, with no minus one.
        const char ta = bank.index[static_cast<std::size_t>(n)].TA;
        banktool::Shown right = banktool::show(dir, n, std::nullopt, false);
        EXPECT_EQ(right.key, ta);
        EXPECT_TRUE(right.right);
        banktool::Shown wrong = banktool::show(dir, n, std::nullopt, true);
        EXPECT_NE(wrong.key, ta);
        // Together with the check above, this pins the wrong key to one of the other three
        // letters.
        EXPECT_NE(std::string("ABCD").find(wrong.key), std::string::npos);
        EXPECT_FALSE(wrong.right);
        EXPECT_EQ(banktool::show(dir, n, 'x', false).key, 'x');
    }
}

TEST(Show, CommandLine) {
    const std::string dir = shipped_bank_dir();
    auto plain = banktest::run({"show", dir, "91"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    banktool::Shown s = banktool::show(dir, 91, std::nullopt, false);
    // The letter C is written out, so moving the right answer of question 91 in the sources means
    // changing this line too.
    EXPECT_EQ(plain.out, "question 91, waiting for the answer:\n" + s.before.text() +
                             "question 91, answered C (right):\n" + s.after.text());

    std::ostringstream out, err;
    ASSERT_EQ(banktool::run({"show", dir, "91", "--answer", "a"}, out, err, {true, false, ""}), 0);
    EXPECT_NE(out.str().find("answered a (wrong)"), std::string::npos);
    // On a terminal the same glyphs, in colour.
    EXPECT_NE(out.str().find("\x1b[93m"), std::string::npos);  // yellow: the stem's colour
    // Only colour sequences are removed, such as ESC[93m; any other control sequence would stay
    // and fail the comparison with the plain run.
    const std::string stripped = std::regex_replace(out.str(), std::regex("\x1b\\[[0-9;]*m"), "");
    EXPECT_EQ(stripped, banktest::run({"show", dir, "91", "--answer", "a"}).out);

    const struct {
        std::vector<std::string> args;
        int code;
    } bad[] = {
        {{"show", dir}, 2},
        {{"show", dir, "0"}, 2},
        {{"show", dir, "121"}, 2},
        {{"show", dir, "7x"}, 2},
        {{"show", dir, "7", "--answer"}, 2},
        {{"show", dir, "7", "--answer", "ab"}, 2},
        {{"show", dir, "7", "--loud"}, 2},
        {{"show", dir + "/nothing", "7"}, 2},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args.back());
        EXPECT_EQ(banktest::run(b.args).code, b.code);
    }

    // Only xr.dat there: never the installed bank instead.
    const std::string half = fixture::temp_dir();
    std::filesystem::copy_file(dir + "/xr.dat", half + "/xr.dat");
    EXPECT_EQ(banktest::run({"show", half, "7"}).code, 2);

    // A bank that the drill itself refuses to open.
    auto short_index = fixture::plain_bank();
    // Drops the record of question 120, leaving record 0 and 119 more. The 1089 bytes in the
    // message are 121 records of 9 bytes.
    short_index.index.pop_back();
    const std::string refused = fixture::temp_dir();
    short_index.write(refused);
    auto r = banktest::run({"show", refused, "7"});
    // A bank that is present but refused gives 1, unlike the 2 for bad arguments or absent files.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "lurmeta-bank: " + refused +
                         "/xr.ind: holds 119 question records after record 0; questions 1 to 120 need 1089 bytes\n");
}

}  // namespace
