// The practice sections and the exam, run whole from the main menu on the headless console.
#include <gtest/gtest.h>

#include "drill/state.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

// The question-number badge on row 25, or 0 when there is none.
int badge(const console::Screen& s) {
    if (s.mode() == 1 || s.at(74, 25).ch != '[') return 0;
    int n = 0;
    for (int c = 75; s.at(c, 25).ch != ']' && c <= 80; ++c) n = n * 10 + (s.at(c, 25).ch - '0');
    return n;
}

// A wait for an answer: a question on the screen and no continue prompt yet.
bool answering(const console::Screen& s) { return badge(s) && s.at(20, 25).ch == ' ' && s.at(25, 25).ch == ' '; }

std::vector<int> answered(const scenario::Run& r) {
    std::vector<int> out;
    for (const auto& s : r.waits)
        if (answering(s)) out.push_back(badge(s));
    return out;
}

bool is_menu(const console::Screen& s) { return s.mode() == 2 && s.at(25, 15).ch == 'E' && s.at(26, 15).ch == 's'; }

class Sections : public ::testing::Test {
protected:
    std::string dir = fixture::plain_bank_dir();
};

// The plain bank's right letter for question n.
std::string right(int n) { return std::string(1, "abcd"[(n - 1) % 4]); }
std::string wrong(int n) { return std::string(1, "bcda"[(n - 1) % 4]); }

TEST_F(Sections, TitleScreensMatchTheirGoldenScreens) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "title-a"}, {"2", "title-b"}, {"3", "title-c"}, {"4", "title-exam"}};
    for (auto [key, name] : cases) {
        auto r = scenario::run(dir, {"x", key});
        ASSERT_EQ(r.waits.size(), 3u) << name;
        EXPECT_EQ(scenario::golden(name, r.waits[2]), "") << name;
    }
}

TEST_F(Sections, AWholeSectionWalkedWithEnter) {
    std::vector<std::string> keys = {"x", "3", "\r"};
    for (int n = 91; n <= 120; ++n) keys.insert(keys.end(), {"\r", "\r"});
    keys.push_back("\x1b");
    auto r = scenario::run(dir, keys);
    std::vector<int> want;
    for (int n = 91; n <= 120; ++n) want.push_back(n);
    EXPECT_EQ(answered(r), want);
    EXPECT_TRUE(is_menu(r.waits.back()));
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Sections, EscEndsASection) {
    // Esc on the title screen: no question, back to the menu in 80 columns, I1 at the first.
    auto at_title = scenario::run(dir, {"x", "2", "\x1b", "\x1b"});
    EXPECT_TRUE(answered(at_title).empty());
    EXPECT_TRUE(is_menu(at_title.waits.back()));
    EXPECT_EQ(drill::I1, 31);
    EXPECT_EQ(at_title.exit_code, 0);

    // Esc at the continue prompt of question 32: I1 is 33; the next run starts at 31 again.
    auto at_prompt = scenario::run(dir, {"x", "2", "\r", "a", "\r", "a", "\x1b", "2", "\r", "a", "\x1b", "\x1b"});
    EXPECT_EQ(answered(at_prompt), (std::vector<int>{31, 32, 31}));
    EXPECT_EQ(at_prompt.exit_code, 0);

    // An extended key at the title screen ends the section like Esc; its second code is the next
    // menu key, which redraws the menu.
    auto arrow = scenario::run(dir, {"x", "1", "\x1b[B", "\x1b"});
    EXPECT_TRUE(answered(arrow).empty());
    EXPECT_EQ(arrow.waits.size(), 4u);  // opening, menu, title, menu (the 80 was read at once)
    EXPECT_EQ(arrow.exit_code, 0);
}

TEST_F(Sections, AnArrowAsAnAnswerIsWrongAndItsScanCodeGoesToThePrompt) {
    auto r = scenario::run(dir, {"x", "1", "\r", "\x1b[A", "\x1b", "\x1b", "\x1b"});
    // Question 1 is answered by the arrow; its 72 passes the prompt at once, so question 2 is
    // the next wait. Esc there is a wrong answer, and Esc at its prompt ends the section.
    EXPECT_EQ(answered(r), (std::vector<int>{1, 2}));
    EXPECT_TRUE(is_menu(r.waits.back()));
    EXPECT_EQ(r.exit_code, 0);
}

// A key held down at question 1: of 60 repeats at once the keyboard keeps 15, which answer
// questions 1 to 7 and pass their prompts and answer question 8; the other 45 are dropped, a beep
// each. The next key wait is question 8's prompt, where Esc ends the section at once.
TEST_F(Sections, AKeyHeldDownGoesNoFurtherThanFifteenKeysAndEscEndsTheSectionAtOnce) {
    auto r = scenario::run(dir, {"x", "1", "\r", std::string(60, 'B'), "\x1b", "\x1b"});
    ASSERT_EQ(r.waits.size(), 6u);  // opening, menu, title, question 1, question 8's prompt, menu
    EXPECT_EQ(answered(r), std::vector<int>{1});
    EXPECT_EQ(badge(r.waits[4]), 8);
    EXPECT_FALSE(answering(r.waits[4]));
    EXPECT_TRUE(is_menu(r.waits[5]));
    EXPECT_EQ(drill::I1, 9);
    EXPECT_EQ(r.beeps, 45);
    EXPECT_EQ(r.exit_code, 0);
}

// Keys for an exam: the number, then per question an answer and Enter, then Enter at the result.
std::vector<std::string> exam_keys(const std::string& entry, const std::vector<int>& questions, int right_answers) {
    std::vector<std::string> keys = {"x", "4", entry};
    for (std::size_t k = 0; k < questions.size(); ++k)
        keys.insert(keys.end(),
                    {static_cast<int>(k) < right_answers ? right(questions[k]) : wrong(questions[k]), "\r"});
    keys.insert(keys.end(), {"\r", "\x1b"});
    return keys;
}

// What the result screen says: the exam number and the grade, as written at (30,5) and (30,8).
std::pair<std::string, std::string> result(const scenario::Run& r) {
    for (auto it = r.waits.rbegin(); it != r.waits.rend(); ++it) {
        if (it->at(21, 25).ch == 'E' && it->at(30, 5).ch >= '0' && it->at(30, 5).ch <= '9') {
            auto number = [&](int row) {
                std::string s;
                for (int c = 30; it->at(c, row).ch >= '0' && it->at(c, row).ch <= '9'; ++c)
                    s += static_cast<char>(it->at(c, row).ch);
                return s;
            };
            return {number(5), number(8)};
        }
    }
    return {};
}

TEST_F(Sections, ExamQuestionOrderAndGrades) {
    struct Case {
        int exam;
        int right_answers;
        std::vector<int> questions;
        std::string grade;
    };
    const Case cases[] = {
        {1, 8, {1, 2, 31, 32, 33, 34, 91, 92}, "100"},
        {15, 3, {29, 30, 87, 88, 89, 90, 119, 120}, "37"},
        {7, 0, {13, 14, 55, 56, 57, 58, 103, 104}, "0"},
    };
    for (const Case& c : cases) {
        auto r = scenario::run(dir, exam_keys(std::to_string(c.exam) + "\r", c.questions, c.right_answers));
        EXPECT_EQ(answered(r), c.questions) << "exam " << c.exam;
        EXPECT_EQ(result(r), std::make_pair(std::to_string(c.exam), c.grade)) << "exam " << c.exam;
        EXPECT_TRUE(is_menu(r.waits.back())) << "exam " << c.exam;
        EXPECT_EQ(r.exit_code, 0) << "exam " << c.exam;
    }
}

TEST_F(Sections, ExamNumberEntry) {
    // Numbers outside 1 to 15 clear the field and ask again, the cursor back at (5,15).
    auto r = scenario::run(dir, {"x", "4", "0\r", "16\r", "-3\r", "65537\r", "x\r", "2\r", "\x1b"});
    ASSERT_GE(r.waits.size(), 9u);
    for (std::size_t k = 2; k <= 7; ++k) {
        const auto& s = r.waits[k];
        EXPECT_EQ(s.col(), 5) << "entry " << k;
        EXPECT_EQ(s.row(), 15) << "entry " << k;
        EXPECT_EQ(s.at(5, 15).ch, ' ') << "entry " << k;
        // 65537 (the fifth entry) ran over the prompt's colon, which stays overwritten.
        EXPECT_EQ(s.at(8, 15).ch, k <= 5 ? ':' : '3') << "entry " << k;
    }
    EXPECT_EQ(answered(r), (std::vector<int>{3}));  // exam 2 began

    // Enter alone moves the entry to (1,16); a long entry overwrites the prompt from column 8.
    auto enter = scenario::run(dir, {"x", "4", "\r", "12345\r", "\x1b"});
    EXPECT_EQ(enter.waits[3].col(), 1);
    EXPECT_EQ(enter.waits[3].row(), 16);
    EXPECT_EQ(enter.waits[4].at(1, 16).ch, '1');  // the entry went on at (1,16)
    EXPECT_EQ(enter.waits[4].col(), 5);           // and out of range: back at (5,15)
    EXPECT_EQ(enter.waits[4].row(), 15);
}

TEST_F(Sections, TheRestOfAnExamEntryIsTakenByTheNextExam) {
    std::vector<std::string> keys = {"x", "4", "3 5\r"};
    for (int k = 0; k < 8; ++k) keys.insert(keys.end(), {"a", "\r"});
    keys.insert(keys.end(), {"\r", "4", "\x1b", "\r", "\x1b"});  // exam 5 starts at once
    auto r = scenario::run(dir, keys);
    auto asked = answered(r);
    ASSERT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked[0], 5);  // exam 3
    EXPECT_EQ(asked[8], 9);  // exam 5, with no wait for its number
    EXPECT_EQ(asked[9], 10);
}

}  // namespace
