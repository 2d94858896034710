// The review of missed questions, run whole on the headless console with a clock of the test's
// own: what the record schedules, when it comes back, and what the review's screens say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "drill/progress.h"
#include "drill/results.h"
#include "drill/state.h"
#include "shell/globals.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

std::time_t now_for_test = 0;
std::time_t test_clock() { return now_for_test; }

// "2027-01-05T09:00:00" (UTC, the zone of these tests) as a time.
std::time_t at(const char* when) {
    std::tm tm{};
    strptime(when, "%Y-%m-%dT%H:%M:%S", &tm);
    return timegm(&tm);
}

// The plain bank's right letter for question n, and a wrong one.
std::string right(int n) { return std::string(1, "abcd"[(n - 1) % 4]); }
std::string wrong(int n) { return std::string(1, "bcda"[(n - 1) % 4]); }

// The question-number badge on row 25 of an 80-column screen, or 0 when there is none.
int badge(const console::Screen& s) {
    if (s.mode() == 1 || s.at(74, 25).ch != '[') return 0;
    int n = 0;
    for (int c = 75; s.at(c, 25).ch != ']' && c <= 80; ++c) n = n * 10 + (s.at(c, 25).ch - '0');
    return n;
}
bool answering(const console::Screen& s) { return badge(s) && s.at(20, 25).ch == ' ' && s.at(25, 25).ch == ' '; }

std::vector<int> asked(const scenario::Run& r) {
    std::vector<int> out;
    for (const auto& s : r.waits)
        if (answering(s)) out.push_back(badge(s));
    return out;
}

bool shows(const console::Screen& s, const std::string& text) { return s.text().find(text) != std::string::npos; }

class Review : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        drill::RECORDING = true;
        drill::WALLCLOCK = test_clock;
    }
    void TearDown() override {
        drill::RECORDING = false;
        drill::WALLCLOCK = nullptr;
        shell::REVIEWRUN = false;
        unsetenv("XDG_STATE_HOME");
    }
    // The drill from its opening, with keys, at the time when.
    scenario::Run drill_at(const char* when, const std::vector<std::string>& keys) {
        now_for_test = at(when);
        shell::REVIEWRUN = false;
        return scenario::run(dir, keys);
    }
    // lurmeta --review at the time when.
    scenario::Run review_at(const char* when, const std::vector<std::string>& keys) {
        now_for_test = at(when);
        shell::REVIEWRUN = true;
        return scenario::run(dir, keys);
    }
    std::vector<drill::Answer> record() {
        return drill::read_answers(fixture::read_file(state + "/lurmeta/results.tsv"));
    }

    std::string dir = fixture::plain_bank_dir();
    std::string state = fixture::temp_dir();
};

// The review's screens, in display order as they show.
const std::string kNoneNow = ".וישכע הרזחל תולאש ןיא";  // no question to review now
const std::string kNoneYet = ".הרזחל תולאש ןיא";        // no question to review
const std::string kAllDone = "הרזחל תולאש דוע ןיא";     // no more questions to review
const std::string kTitle = "ת ו י ו ע ט   ל ו ג ר ת";   // practice of mistakes
std::string next_review(const std::string& day) { return day + " האבה הרזחה"; }
std::string count(int n, const std::string& label) { return std::to_string(n) + " " + label; }

TEST_F(Review, AMissedQuestionComesBackTheNextDayThenAfter3And7And21DaysThenIsDone) {
    // Question 1 of section A missed on Monday morning.
    auto practice = drill_at("2027-01-04T10:00:00", {"x", "1", "\r", wrong(1), "\x1b", "\x1b"});
    ASSERT_EQ(practice.exit_code, 0);

    const struct Step {
        const char* when;
        bool due;          // question 1 is asked, and answered right
        std::string says;  // on the notice, or on the summary after the right answer
    } steps[] = {
        {"2027-01-04T23:59:59", false, "05.01.2027"},  // not the same day: the next one
        {"2027-01-05T00:00:00", true, next_review("08.01.2027")},
        {"2027-01-07T23:59:59", false, "08.01.2027"},
        {"2027-01-08T09:00:00", true, next_review("15.01.2027")},
        {"2027-01-15T12:00:00", true, next_review("05.02.2027")},
        {"2027-02-04T23:00:00", false, "05.02.2027"},
        {"2027-02-05T08:00:00", true, kAllDone},  // right after the 21 days: learnt
        {"2027-06-01T08:00:00", false, kNoneYet},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        auto r = step.due ? review_at(step.when, {"\r", right(1), "\r", "\r"}) : review_at(step.when, {"\r"});
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_FALSE(r.waits.empty());
        EXPECT_TRUE(shows(r.waits.front(), kTitle)) << r.waits.front().text();
        EXPECT_EQ(asked(r), step.due ? std::vector<int>{1} : std::vector<int>{});
        const console::Screen& last = r.waits.back();
        EXPECT_TRUE(shows(last, step.says)) << last.text();
        if (step.due) {
            EXPECT_TRUE(shows(last, count(1, "תונוכנ תובושת"))) << last.text();
        } else if (step.says != kNoneYet) {
            EXPECT_TRUE(shows(last, kNoneNow)) << last.text();
        }
    }
}

TEST_F(Review, AStrayKeyIsNotAnsweredAndAnExamsMistakeIsReviewed) {
    // Practice: question 1 answered with x, which is no option's letter; question 2 with Enter.
    drill_at("2027-01-04T10:00:00", {"x", "1", "\r", "x", "\r", "\r", "\x1b", "\x1b"});
    // Exam 1: questions 1, 2, 31 to 34, 91 and 92; question 33 missed, question 92 left by Esc.
    std::vector<std::string> keys = {"x", "4", "1\r"};
    for (int q : {1, 2, 31, 32, 33, 34, 91, 92})
        keys.insert(keys.end(), {q == 33 ? wrong(q) : q == 92 ? "\x1b" : right(q), "\r"});
    keys.insert(keys.end(), {"\r", "\x1b"});
    drill_at("2027-01-04T11:00:00", keys);

    const auto lines = record();
    ASSERT_EQ(lines.size(), 2u + 8u + 1u);
    EXPECT_EQ(lines[0].outcome, drill::Outcome::unanswered);
    EXPECT_EQ(lines[1].outcome, drill::Outcome::unanswered);
    const struct {
        std::size_t line;
        int question;
        drill::Outcome outcome;
    } exam[] = {{2, 1, drill::Outcome::right}, {6, 33, drill::Outcome::wrong}, {9, 92, drill::Outcome::unanswered}};
    for (const auto& e : exam) {
        EXPECT_EQ(lines[e.line].part, "exam 1") << e.line;
        EXPECT_EQ(lines[e.line].question, e.question) << e.line;
        EXPECT_EQ(lines[e.line].outcome, e.outcome) << e.line;
    }
    EXPECT_EQ(lines[10].part, "exam 1");
    EXPECT_EQ(lines[10].grade, 75);
    EXPECT_EQ(lines[10].bank_name, lines[0].bank_name);
    EXPECT_FALSE(lines[0].bank_name.empty());

    // The next day only the exam's mistake is due. Esc as its answer is no answer: it stays due.
    auto r = review_at("2027-01-05T08:00:00", {"\r", "\x1b", "\r", "\r"});
    EXPECT_EQ(asked(r), std::vector<int>{33});
    EXPECT_TRUE(shows(r.waits.front(), "1 םויה הרזחל תולאש")) << r.waits.front().text();
    const console::Screen& summary = r.waits.back();
    EXPECT_TRUE(shows(summary, count(0, "תונוכנ תובושת"))) << summary.text();
    EXPECT_TRUE(shows(summary, count(0, "תויוגש תובושת"))) << summary.text();
    EXPECT_TRUE(shows(summary, count(1, "ונענ אל"))) << summary.text();
    EXPECT_TRUE(shows(summary, count(1, "םויה הרזחל דוע"))) << summary.text();
    EXPECT_EQ(r.exit_code, 0);

    // Missed again: back the next day, whatever the steps before.
    auto again = review_at("2027-01-05T09:00:00", {"\r", wrong(33), "\r", "\r"});
    EXPECT_EQ(asked(again), std::vector<int>{33});
    EXPECT_TRUE(shows(again.waits.back(), count(1, "תויוגש תובושת")));
    EXPECT_TRUE(shows(again.waits.back(), next_review("06.01.2027"))) << again.waits.back().text();
}

TEST_F(Review, EscLeavesAReviewAsItLeavesASection) {
    drill_at("2027-01-04T10:00:00", {"x", "2", "\r", wrong(31), "\r", wrong(32), "\r", wrong(33), "\x1b", "\x1b"});
    // Esc on the title screen: no question, no summary, the program ends.
    auto at_title = review_at("2027-01-05T10:00:00", {"\x1b"});
    EXPECT_TRUE(asked(at_title).empty());
    EXPECT_EQ(at_title.waits.size(), 1u);
    EXPECT_EQ(at_title.exit_code, 0);
    EXPECT_EQ(at_title.last.mode(), 2);
    // Esc at the continue prompt of the first: the summary of that one, and the rest still due.
    auto at_prompt = review_at("2027-01-05T10:00:00", {"\r", right(31), "\x1b", "\r"});
    EXPECT_EQ(asked(at_prompt), std::vector<int>{31});
    EXPECT_TRUE(shows(at_prompt.waits.back(), count(1, "תונוכנ תובושת")));
    EXPECT_TRUE(shows(at_prompt.waits.back(), count(2, "םויה הרזחל דוע"))) << at_prompt.waits.back().text();
    EXPECT_EQ(at_prompt.exit_code, 0);
}

TEST_F(Review, NothingRecordedMeansNothingDue) {
    auto r = review_at("2027-01-05T10:00:00", {"\r"});
    ASSERT_EQ(r.waits.size(), 1u);
    EXPECT_TRUE(shows(r.waits[0], kNoneYet));
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
