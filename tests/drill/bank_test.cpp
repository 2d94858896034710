// The question bank reader: the opening check of both files, and reads that fail later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "console/console.h"
#include "drill/bank.h"
#include "drill/state.h"
#include "tests/support/fixture_bank.h"

namespace {

using fixture::Bank;
using fixture::Question;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& p : v) s += p + "\n";
    return s;
}

TEST(Bank, OpeningCheck) {
    struct Case {
        const char* name;
        std::function<void(Bank&)> breakit;
        std::function<void(const std::string& dir)> after_write;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a plain bank", [](Bank&) {}, nullptr, {}},
        {"xr.dat missing", [](Bank&) {}, [](const std::string& d) { std::filesystem::remove(d + "/xr.dat"); },
         {"/xr.dat: cannot be opened: No such file or directory"}},
        {"xr.ind missing", [](Bank&) {}, [](const std::string& d) { std::filesystem::remove(d + "/xr.ind"); },
         {"/xr.ind: cannot be opened: No such file or directory"}},
        {"an index of 120 records lacks question 120", [](Bank& b) { b.index.pop_back(); }, nullptr,
         {"/xr.ind: holds 119 question records after record 0; questions 1 to 120 need 1089 bytes"}},
        {"a line past the end", [](Bank& b) { b.index[7].T2 = 9000; }, nullptr,
         {"/xr.ind: question 7: its lines 61 to 9000 run past the end of"}},
        {"an explanation past the end", [](Bank& b) { b.index[30].T4 = 9000; }, nullptr,
         {"/xr.ind: question 30: its explanation's lines"}},
        {"a negative record number", [](Bank& b) { b.index[50].T1 = -5; }, nullptr,
         {"/xr.ind: question 50: its lines -5 to"}},
        {"an empty run anywhere is valid", [](Bank& b) { b.index[60].T1 = 30000; b.index[60].T2 = -30000; }, nullptr, {}},
        {"explanations of sections B and C are never read", [](Bank& b) { b.index[31].T3 = -1; b.index[31].T4 = 9000; },
         nullptr, {}},
        {"a partial last record is not a line", [](Bank& b) { b.lines.push_back("x"); b.index[120].T2 = static_cast<int16_t>(b.lines.size() - 1); },
         [](const std::string& d) { std::filesystem::resize_file(d + "/xr.dat", std::filesystem::file_size(d + "/xr.dat") - 1); },
         {"/xr.ind: question 120: its lines"}},
    };
    for (const Case& c : cases) {
        Bank bank = fixture::plain_bank();
        c.breakit(bank);
        std::string dir = fixture::temp_dir();
        bank.write(dir);
        if (c.after_write) c.after_write(dir);
        auto problems = drill::check_bank(dir);
        ASSERT_EQ(problems.size(), c.problems.size()) << c.name << "\n" << joined(problems);
        for (std::size_t k = 0; k < problems.size(); ++k) {
            EXPECT_NE(problems[k].find(c.problems[k]), std::string::npos) << c.name << "\n" << problems[k];
            EXPECT_EQ(problems[k].find(dir), 0u) << c.name << ": the message names the file";
        }
    }
}

TEST(Bank, OneMessagePerProblem) {
    Bank bank = fixture::plain_bank();
    bank.index[3].T1 = -1;
    bank.index[4].T2 = 20000;
    bank.index[5].T4 = 20000;
    std::string dir = fixture::temp_dir();
    bank.write(dir);
    auto problems = drill::check_bank(dir);
    ASSERT_EQ(problems.size(), 3u) << joined(problems);
    EXPECT_NE(problems[0].find("question 3:"), std::string::npos);
    EXPECT_NE(problems[1].find("question 4:"), std::string::npos);
    EXPECT_NE(problems[2].find("question 5:"), std::string::npos);
}

class BankReads : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fixture::temp_dir();
        fixture::plain_bank().write(dir);
        here = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        console::INOUTRES = 0;
    }
    void TearDown() override { std::filesystem::current_path(here); }
    std::string dir, here;
};

TEST_F(BankReads, RecordsAreReadByAbsoluteNumber) {
    drill::OPENBANK();
    drill::READIND(2);
    EXPECT_EQ(drill::TXTREC1.TA, 'B');
    drill::READDAT(drill::TXTREC1.T1);
    EXPECT_EQ(drill::TXTREC.TX(), "Question 2");
    drill::READDAT(0);  // record 0 is a line like any other
    EXPECT_EQ(drill::TXTREC.TX(), "");
    EXPECT_EQ(console::INOUTRES, 0);
}

TEST_F(BankReads, AReadThatFailsLaterEndsTheProgramWithItsCode) {
    drill::OPENBANK();
    std::filesystem::resize_file("xr.dat", 71 * 10);  // the file changed under the program
    EXPECT_THROW(drill::READDAT(20), drill::BankError);
    EXPECT_EQ(console::INOUTRES, 100);
}

TEST_F(BankReads, AFileThatFailedToOpenStaysClosed) {
    std::filesystem::remove("xr.dat");
    EXPECT_THROW(drill::OPENBANK(), drill::BankError);
    EXPECT_EQ(console::INOUTRES, ENOENT);  // the later, successful open of xr.ind clears nothing
    EXPECT_THROW(drill::READDAT(1), drill::BankError);
    EXPECT_EQ(console::INOUTRES, 103);
    drill::READIND(1);  // xr.ind was opened although xr.dat was missing
    EXPECT_EQ(drill::TXTREC1.TA, 'A');
}

TEST_F(BankReads, ReadOnlyFilesOpen) {
    for (const char* f : {"xr.dat", "xr.ind"})
        std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    EXPECT_NO_THROW(drill::OPENBANK());
}

}  // namespace
