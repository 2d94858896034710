// `dump` on banks that `build` did not make: lines it can read back, lines that need a mark or an
// override to come back, and the questions it says will not come back as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/codepage.h"
#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/compile.h"
#include "tools/dump.h"

namespace {

using fixture::Question;

// Hebrew text for a fixture line: the code page bytes of UTF-8 glyphs, in display order.
std::string cp862(const std::string& utf8) {
    std::string out;
    auto text = banktest::make_text(utf8);
    for (char32_t c : text.chars) out += static_cast<char>(*console::to_cp862(c));
    return out;
}

std::string right(const std::string& shown) {
    return std::string(70 - banktest::make_text(shown).chars.size(), ' ') + cp862(shown);
}

Question stem(std::string line) { return {'A', {std::move(line), "(A) one", "(B) two", "(C) three", "(D) four"}, {}}; }

banktool::Bank read_back(const fixture::Bank& b) {
    const std::string dir = fixture::temp_dir();
    b.write(dir);
    banktool::Bank bank;
    std::string error;
    EXPECT_TRUE(banktool::read_bank(dir, bank, error)) << error;
    return bank;
}

TEST(Dump, ReadsBackBanksThatOthersMade) {
    const auto fixture = fixture::plain_bank({
        {31, stem(right("The end"))},           // right-aligned English: a right-to-left mark
        {32, stem(cp862("םולש means hello"))},  // Hebrew on the left: a left-to-right mark
        {33, stem("a  b")},                     // two blanks in a row cannot be typed back
        {34, stem(right("םישנא people 10"))},   // read back as another text that shows the same
        {35, stem(right("1 a"))},               // no typed order shows this: an override keeps it
    });
    const banktool::Bank bank = read_back(fixture);
    const auto dumped = banktool::dump(bank);

    // The fixture's section-A questions have no gap line, so their stems cannot come back.
    std::vector<std::string> notes;
    for (int n = 1; n <= 30; ++n)
        notes.push_back("question " + std::to_string(n) + " will not come back as it is: line 1 would differ");
    notes.push_back("question 33 will not come back as it is: line 1 would differ");
    EXPECT_EQ(dumped.notes, notes);

    EXPECT_NE(dumped.gift.find("::Q31:: \u200FThe end {\n=one\n~two\n~three\n~four\n}\n"), std::string::npos);
    EXPECT_NE(dumped.gift.find("::Q32:: \u200Eשלום means hello {"), std::string::npos);
    EXPECT_NE(dumped.gift.find("::Q35:: \u200F\u202D1 a\u202C {"), std::string::npos);
    EXPECT_NE(dumped.gift.find("::Q1:: Question 1{\n=one#right\n~two#wrong\n~three#wrong\n~four#wrong\n####Why 1\n}\n"),
              std::string::npos);

    // What it says comes back does come back.
    auto rebuilt = banktool::build({{"dumped.gift", dumped.gift}});
    ASSERT_EQ(banktest::messages(rebuilt.errors), std::vector<std::string>{});
    for (int n : {31, 32, 34, 35, 60, 120}) {
        SCOPED_TRACE(n);
        const auto& was = bank.index[static_cast<std::size_t>(n)];
        const auto& now = rebuilt.bank.index[static_cast<std::size_t>(n)];
        ASSERT_EQ(now.T2 - now.T1, was.T2 - was.T1);
        for (int i = 0; i <= was.T2 - was.T1; ++i)
            EXPECT_EQ(rebuilt.bank.lines[static_cast<std::size_t>(now.T1 + i)].TX(),
                      bank.lines[static_cast<std::size_t>(was.T1 + i)].TX());
    }
}

TEST(Dump, SaysWhichQuestionsCannotBeRead) {
    auto fixture = fixture::plain_bank({{40, {'A', {"(A) only"}, {}}}});
    fixture.index[50].T2 = 30000;  // past the end of xr.dat
    fixture.index.pop_back();      // no question 120
    const auto dumped = banktool::dump(read_back(fixture));
    std::vector<std::string> tail(dumped.notes.end() - 3, dumped.notes.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "question 40 will not come back as it is: its source does not build: expected four answers, found 1",
                  "question 50 cannot be read from the bank; its source is left empty",
                  "question 120 cannot be read from the bank; its source is left empty",
              }));
    EXPECT_NE(dumped.gift.find("::Q50:: {\n}\n"), std::string::npos);
}

// A paragraph wrapped over many lines comes back as one paragraph, in time that grows with its
// lines, not with their square (2,000 lines took seconds).
TEST(Dump, ReadsAParagraphOfManyLinesBackAsOne) {
    std::string paragraph;
    for (int w = 0; w < 2000 * 7; ++w) paragraph += (w ? " word" : "word") + std::to_string(10000 + w);
    std::vector<banktool::Issue> issues;
    std::vector<std::string> lines;
    for (const banktool::Line& l : banktool::lay_out(banktest::make_text(paragraph), "", issues))
        lines.push_back(l.bytes);
    ASSERT_TRUE(issues.empty());
    ASSERT_EQ(lines.size(), 2000u);
    bool exact = false;
    const auto back = banktool::unlay(lines, "", exact);
    EXPECT_TRUE(exact);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(banktool::to_utf8(back[0]), paragraph);
}

TEST(Dump, CommandLine) {
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    auto r = banktest::run({"dump", dir, "-o", dir + "/bank.gift"});
    EXPECT_EQ(r.code, 1);  // the fixture's section A has no gap lines
    EXPECT_EQ(r.err.rfind("lurmeta-bank: question 1 will not come back as it is: line 1 would differ\n", 0), 0u);
    EXPECT_EQ(banktest::read_file(dir + "/bank.gift"), banktool::dump(read_back(fixture::plain_bank())).gift);

    auto files = banktest::shipped_sources();
    const auto result = banktool::build(files);
    ASSERT_TRUE(banktool::write_bank(dir + "/shipped", result.bank, r.err));
    r = banktest::run({"dump", dir + "/shipped"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, banktool::dump(result.bank).gift);

    EXPECT_EQ(banktest::run({"dump", dir + "/nothing"}).code, 2);
    EXPECT_EQ(banktest::run({"dump"}).code, 2);
}

// -o never names one of the files dump reads, by whatever name, and never waits for a reader
// that is not there; a name that cannot be a file is said for what it is.
TEST(Dump, RefusesAnOutputThatIsTheBankOrNobodyReads) {
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    const std::string dat = banktest::read_file(dir + "/xr.dat"), ind = banktest::read_file(dir + "/xr.ind");
    std::filesystem::create_symlink(dir + "/xr.dat", dir + "/link");
    ASSERT_EQ(link((dir + "/xr.ind").c_str(), (dir + "/hard").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir + "/nowhere/at/all", dir + "/dangling");
    const struct {
        std::string output;
        std::string says;
    } cases[] = {
        {dir + "/xr.dat", dir + "/xr.dat: is " + dir + "/xr.dat, which dump reads; give another file"},
        {dir + "/./xr.ind", dir + "/./xr.ind: is " + dir + "/xr.ind, which dump reads; give another file"},
        {dir + "/link", dir + "/link: is " + dir + "/xr.dat, which dump reads; give another file"},
        {dir + "/hard", dir + "/hard: is " + dir + "/xr.ind, which dump reads; give another file"},
        {dir + "/fifo", dir + "/fifo: is a FIFO that nobody reads"},
    };
    for (const auto& c : cases) {
        const banktest::Ran r = banktest::run_program(LURMETA_BANK_BIN, {"dump", dir, "-o", c.output});
        EXPECT_EQ(r.code, 2) << c.output;
        EXPECT_EQ(r.err, "lurmeta-bank: " + c.says + "\n");
    }
    EXPECT_EQ(banktest::read_file(dir + "/xr.dat"), dat);
    EXPECT_EQ(banktest::read_file(dir + "/xr.ind"), ind);
    // build -o a link to nothing: said so, not "File exists".
    std::vector<std::string> build = {"build"};
    for (const auto& f : banktest::shipped_sources()) {
        std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
        build.push_back(dir + "/" + f.name);
    }
    build.insert(build.end(), {"-o", dir + "/dangling"});
    EXPECT_EQ(banktest::run(build).err, "lurmeta-bank: " + dir + "/dangling: is a symbolic link to " + dir +
                                            "/nowhere/at/all, which does not exist\n");
}

}  // namespace
