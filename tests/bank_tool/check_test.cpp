// `check` on compiled banks, whoever made them: each bad bank with the exact lines it gets, and the
// rows worked out as the question screen and the reveal use them.
#include <gtest/gtest.h>

#include <map>

#include "console/codepage.h"
#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/bankcheck.h"
#include "tools/show.h"

namespace {

using fixture::Question;

// Runs check on a bank; its output with the directory written as DIR.
banktest::Ran check(const fixture::Bank& bank) {
    const std::string dir = fixture::temp_dir();
    bank.write(dir);
    banktest::Ran r = banktest::run({"check", dir});
    for (std::size_t at; (at = r.out.find(dir)) != std::string::npos;) r.out.replace(at, dir.size(), "DIR");
    return r;
}

// The record number of line i of question n in a fixture bank.
int record(const fixture::Bank& bank, int n, int i, bool explanation = false) {
    return (explanation ? bank.index[n].T3 : bank.index[n].T1) + i;
}

std::vector<std::string> stem_lines(int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back("Stem " + std::to_string(i));
    return out;
}

std::vector<std::string> with_options(std::vector<std::string> lines) {
    for (const char* o : {"(A) one", "(B) two", "(C) three", "(D) four"}) lines.push_back(o);
    return lines;
}

TEST(Check, APlainBankIsClean) {
    auto r = check(fixture::plain_bank());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Check, NamesEveryProblemOfABadBank) {
    const std::vector<std::string> why{"Why"};
    const std::vector<std::string> options_expl{"(A) a", "(B) COR b", "(C) c", "(D) d"};
    auto expl = [&](int general_lines) {
        std::vector<std::string> out(static_cast<std::size_t>(general_lines), "Why");
        out.insert(out.end(), options_expl.begin(), options_expl.end());
        return out;
    };
    auto lines = [](int count) { return std::vector<std::string>(static_cast<std::size_t>(count), "Why"); };
    const struct {
        const char* name;
        int question;
        Question q;
        // what check says: the line index it names (-1: none), whether in the explanation, and what
        std::vector<std::tuple<int, bool, std::string>> problems;
        bool in_index = false;
    } cases[] = {
        {"TA not a letter", 33, {'5', with_options({"Stem"}), {}}, {{-1, false, "TA is '5', not a letter"}}, true},
        {"TA a control byte",
         34,
         {'\x01', with_options({"Stem"}), {}},
         {{-1, false, "TA is 0x01, not a letter"}},
         true},
        {"no line with the correct tag",
         35,
         {'E', with_options({"Stem"}), {}},
         {{-1, false, "no line begins with the correct tag (E)"}}},
        {"the correct tag twice",
         36,
         {'B', with_options({"Stem", "(B) early"}), {}},
         {{1, false, "2 lines begin with the correct tag (B) (lines 2 and 4)"}}},
        {"a lower-case tag is no tag",
         37,
         {'b', {"Stem", "(A) one", "(b) two"}, {}},
         {{-1, false, "no line begins with the correct tag (B)"}}},
        {"no option line",
         38,
         {'A', {"Stem", "A) one", "(a) two"}, {}},
         {{-1, false, "no line begins with (A), so no line is shown as an option"},
          {-1, false, "no line begins with the correct tag (A)"}}},
        {"options started twice",
         39,
         {'C', with_options({"(A) stem"}), {}},
         {{0, false, "2 lines begin with (A) (lines 1 and 2): each starts the options again"}}},
        {"the correct line before the options",
         40,
         {'C', {"(C) early", "(A) one", "(B) two"}, {}},
         {{0, false, "the correct option line (C) stands before the first option (A)"}}},
        {"a control byte", 41, {'A', with_options({"Ring\a"}), {}}, {{0, false, "control byte 0x07 at character 5"}}},
        {"a DEL byte", 42, {'A', with_options({"Del\x7F"}), {}}, {{0, false, "control byte 0x7F at character 4"}}},
        // Section B: stem from row 5, two empty rows before (A), two after the list.
        {"a section-B question one row too tall",
         43,
         {'A', with_options(stem_lines(4)), {}},
         {{-1, false,
           "the verdict row is 17; it must be at most 16, as the correct-answer line on row 17 "
           "must not overwrite the question (1 row too many)"}}},
        // Section A: stem from row 4, one empty row, explanation two rows below the verdict with an
        // empty row before its (A): 3 stem lines give verdict row 12, the explanation rows 14 to 23.
        {"a section-A question that just fits", 5, {'B', with_options(stem_lines(3)), expl(5)}, {}},
        {"a section-A explanation one row too long",
         6,
         {'B', with_options(stem_lines(3)), expl(6)},
         {{-1, false, "the explanation ends on row 24; it must end by row 23 (1 row too many)"}}},
        // Sections B and C: the explanation from two rows below the correct-answer line on row 17.
        {"a section-B explanation that just fits", 44, {'B', with_options({"Stem"}), lines(5)}, {}},
        {"a section-C explanation one row too long",
         96,
         {'B', with_options({"Stem"}), lines(6)},
         {{-1, false, "the explanation ends on row 24; it must end by row 23 (1 row too many)"}}},
        {"a section-A listing past the frame",
         7,
         {'A', with_options(stem_lines(16)), {}},
         {{-1, false, "the verdict row is 25; the question and its verdict must end by row 23 (2 rows too many)"}}},
        {"COR under the wrong option",
         8,
         {'C', with_options({"Stem"}), {"Why", "(A) a", "(B) COR b", "(C) c", "(D) d"}},
         {{2, true, "the explanation marks option (B) as correct (COR), but the answer is (C)"}}},
        {"a control byte in the explanation",
         9,
         {'B', with_options({"Stem"}), {"Why\b", "(A) a", "(B) COR b"}},
         {{0, true, "control byte 0x08 at character 4"}}},
        {"the explanation's options started twice",
         10,
         {'B', with_options({"Stem"}), {"(A) general", "(A) a", "(B) COR b", "(C) c", "(D) d"}},
         {{0, true,
           "the explanation has 2 lines that begin with (A) (lines 1 and 2): each starts its option part "
           "again, after an empty row"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bank = fixture::plain_bank({{c.question, c.q}});
        std::string want;
        for (const auto& [line, explanation, what] : c.problems) {
            want += std::string(c.in_index ? "DIR/xr.ind" : "DIR/xr.dat") + ": question " + std::to_string(c.question);
            if (line >= 0)
                want += std::string(explanation ? ", explanation line " : ", line ") + std::to_string(line + 1) +
                        " (record " + std::to_string(record(bank, c.question, line, explanation)) + ")";
            want += ": " + what + "\n";
        }
        auto r = check(bank);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.code, want.empty() ? 0 : 1);
    }
}

// A crafted bank whose every question holds thousands of lines tagged (A): each problem lists
// the first lines it names and counts the rest.
TEST(Check, AProblemListsAFewLinesAndCountsTheRest) {
    const std::vector<std::string> many(2000, "(A) again");
    auto r = check(fixture::plain_bank({{31, {'C', with_options(many), {}}}, {32, {'D', with_options(many), {}}}}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("lines begin with (A) (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1991 more)"), std::string::npos)
        << r.out.substr(0, 2000);
    EXPECT_LT(r.out.size(), 2000u) << "two problem lines, not thousands of numbers";
}

TEST(Check, NamesWhatTheProgramItselfWouldRefuse) {
    auto short_index = fixture::plain_bank();
    short_index.index.pop_back();
    auto r = check(short_index);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "DIR/xr.ind: holds 119 question records after record 0; questions 1 to 120 need 1089 bytes\n");

    auto outside = fixture::plain_bank();
    outside.index[12].T2 = 9000;
    outside.length_override.push_back({outside.index[50].T1, 74});
    r = check(outside);
    EXPECT_EQ(r.code, 1);
    const std::string lines = std::to_string(outside.lines.size());
    EXPECT_EQ(r.out, "DIR/xr.ind: question 12: its lines " + std::to_string(outside.index[12].T1) +
                         " to 9000 run past the end of DIR/xr.dat, which holds " + lines + " lines\n" +
                         "DIR/xr.dat: question 50, line 1 (record " + std::to_string(outside.index[50].T1) +
                         "): its length byte is 74, above 70\n" +
                         // read as 70 characters, the line takes in the zero bytes after its text
                         "DIR/xr.dat: question 50, line 1 (record " + std::to_string(outside.index[50].T1) +
                         "): control byte 0x00 at character 12\n");
}

// The rows the check works out are the rows the drill draws on: each question shown by the
// drill's own question screen and reveal, each of its lines found on the row the check gives it,
// and the verdict on the verdict row.
TEST(Check, ItsRowsAreTheRowsTheDrillDraws) {
    const std::map<int, Question> questions = {
        {1, {'B', with_options(stem_lines(3)), {"Why", "Why not", "(A) a", "(B) COR b", "(C) c", "(D) d"}}},
        {2, {'A', with_options({"Stem"}), {"(A) general", "(A) a", "(B) b"}}},  // two empty rows before (A)s
        {3, {'C', with_options(stem_lines(2)), {}}},                            // no explanation at all
        {31, {'D', with_options(stem_lines(2)), {}}},
        {32, {'A', with_options(stem_lines(3)), {"Why B", "Why not"}}},
        {96, {'C', with_options({"Stem"}), {"Why C", "(A) a", "(B) b", "(C) COR c"}}},
        {95, {'A', {"Stem", "(A) one", "(B) two", "(A) again", "(C) three"}, {}}},
        {120, {'B', with_options({}), {}}},
    };
    const auto fixture_bank = fixture::plain_bank(questions);
    const std::string dir = fixture::temp_dir();
    fixture_bank.write(dir);
    banktool::Bank bank;
    std::string error;
    ASSERT_TRUE(banktool::read_bank(dir, bank, error)) << error;
    auto cells = [](const console::Screen& s, int col, int row, std::size_t n) {
        std::string out;
        for (std::size_t k = 0; k < n && col + static_cast<int>(k) <= s.cols(); ++k)
            out += static_cast<char>(s.at(col + static_cast<int>(k), row).ch);
        return out;
    };
    constexpr auto kGood = console::cp862("הפי");  // the verdict of a right answer
    for (const banktool::QuestionView& q : banktool::readable_questions(bank)) {
        if (!questions.contains(q.number)) continue;
        SCOPED_TRACE(q.number);
        const drill::QuestionRows rows = banktool::rows_of(bank, q);
        const banktool::Shown shown = banktool::show(dir, q.number, std::nullopt, false);
        for (std::size_t i = 0; i < q.line_records.size(); ++i) {
            const std::string_view line = bank.lines[static_cast<std::size_t>(q.line_records[i])].TX();
            EXPECT_EQ(cells(shown.before, 3, rows.lines[i], line.size()), line) << "line " << i + 1;
        }
        EXPECT_EQ(cells(shown.after, 45, rows.verdict, kGood.size), kGood.view());
        for (std::size_t i = 0; i < q.explanation_records.size(); ++i) {
            const std::string_view line = bank.lines[static_cast<std::size_t>(q.explanation_records[i])].TX();
            EXPECT_EQ(cells(shown.after, 3, rows.explanation[i], line.size()), line) << "explanation line " << i + 1;
        }
    }
}

TEST(Check, TellsUnreadableFromBad) {
    const std::string empty = fixture::temp_dir();
    auto r = banktest::run({"check", empty});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("lurmeta-bank: " + empty + "/xr.dat: cannot be opened", 0), 0u) << r.err;
    EXPECT_EQ(banktest::run({"check"}).code, 2);
}

}  // namespace
