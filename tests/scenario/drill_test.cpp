// One question at a time: its screen, judging, tones and reveal, on the headless console with
// small fixture banks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "console/codepage.h"
#include "console/console.h"
#include "backends/headless/headless.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

using console::ToneEvent;
using fixture::Question;

class Drill : public ::testing::Test {
protected:
    void open(const std::map<int, Question>& replaced = {}) { open(fixture::plain_bank(replaced)); }
    void open(const fixture::Bank& bank) {
        dir_ = fixture::temp_dir();
        bank.write(dir_);
        drill::BANKDIR = dir_;
        console::START(backend);
        drill::RESETDRILL();
        console::TEXTMODE(2);
        drill::OPENBANK();
        backend.on_key_wait = [this](const console::Screen& s) { at_answer = s; };
    }
    void TearDown() override { drill::BANKDIR.clear(); }
    // Question n answered with key, then its reveal; the screen afterwards.
    const console::Screen& ask(int n, const std::string& key) {
        backend.type(key);
        drill::I1 = static_cast<int16_t>(n);
        drill::QUESTION();
        verdict_row = drill::I3;
        drill::REVEAL();
        return console::screen();
    }
    std::string row_text(int row, int from, int to) const {
        std::string s;
        for (int c = from; c <= to; ++c) s += static_cast<char>(console::screen().at(c, row).ch);
        return s;
    }
    int fg(int col, int row) const { return console::screen().at(col, row).attr & 15; }
    // The tones logged since mark, with times relative to the first of them.
    std::vector<ToneEvent> tones_since(std::size_t mark) const {
        std::vector<ToneEvent> out(backend.tones.events.begin() + static_cast<long>(mark), backend.tones.events.end());
        const int64_t base = out.empty() ? 0 : out.front().at_us;
        for (auto& e : out) e.at_us -= base;
        return out;
    }

    headless::Headless backend;
    console::Screen at_answer;
    int verdict_row = 0;
    std::string dir_;
};

Question three_stem_lines(char ta) {
    return {ta, {"Stem one", "Stem two", "Stem three", "(A) alpha", "(B) beta", "(C) gamma", "(D) delta"}, {}};
}

TEST_F(Drill, WorkedExampleInSectionsAAndB) {
    open({{1, three_stem_lines('B')}, {31, three_stem_lines('B')}});
    ask(1, "b");
    EXPECT_EQ(scenario::golden("worked-a-answer", at_answer), "");
    EXPECT_EQ(scenario::golden("worked-a-reveal", console::screen()), "");
    EXPECT_EQ(drill::J, 8);  // stem 4-6, options 7-10, row 11 empty, verdict 12
    EXPECT_EQ(drill::ST70, "(B) beta");

    ask(31, "b");
    EXPECT_EQ(scenario::golden("worked-b-answer", at_answer), "");
    EXPECT_EQ(scenario::golden("worked-b-reveal", console::screen()), "");
    EXPECT_EQ(drill::J, 11);  // stem 5-7, rows 8-9 empty, options 10-13, verdict 16
    EXPECT_EQ(drill::I3, 16);
}

// Sections B and C list an explanation below the correct-answer line when the question has one;
// a run that lies outside xr.dat (which a bank made for the first edition may carry there, never
// read) leaves the reveal as it always was.
TEST_F(Drill, SectionsBAndCListTheirExplanationUnderTheCorrectAnswer) {
    fixture::Bank bank = fixture::plain_bank({{31, three_stem_lines('B')},
                                              {32, {'C', three_stem_lines('C').lines, {"Why C", "Because"}}},
                                              {91, {'A', {"Stem", "(A) one", "(B) two"}, {"Sense"}}}});
    bank.index[31].T3 = 30000;
    bank.index[31].T4 = 30001;
    open(bank);

    ask(31, "b");
    EXPECT_EQ(scenario::golden("worked-b-reveal", console::screen()), "");

    ask(32, "a");
    EXPECT_EQ(row_text(17, 30, 46), "C" + std::string(console::cp862(" :הנוכנה הבושתה ").view()));
    EXPECT_EQ(row_text(18, 2, 79), std::string(78, ' '));
    EXPECT_EQ(row_text(19, 3, 7), "Why C");
    EXPECT_EQ(row_text(20, 3, 9), "Because");
    EXPECT_EQ(fg(3, 19), 12);
    EXPECT_EQ(row_text(21, 2, 79), std::string(78, ' '));

    ask(91, "a");
    EXPECT_EQ(row_text(19, 3, 7), "Sense");
}

TEST_F(Drill, AnswersFoldOnlyTheLettersAToZ) {
    struct Case {
        char ta;
        std::string key;
        bool right;
    };
    const Case cases[] = {{'B', "b", true},     {'B', "B", true},          {'b', "B", true}, {'b', "b", true},
                          {'B', "c", false},    {'B', "1", false},         {'1', "1", true}, {'B', "\r", false},
                          {'B', "\x1b", false}, {'\x82', "\xD7\x92", true}};  // gimel, typed as UTF-8
    for (const Case& c : cases) {
        open({{40, Question{c.ta, {"Stem", "(A) a", "(B) b"}, {}}}});
        std::size_t mark = backend.tones.events.size();
        ask(40, c.key);
        ASSERT_GE(backend.tones.events.size(), mark + 2);
        EXPECT_EQ(backend.tones.events[mark + 1].hz, c.right ? 340 : 140) << c.ta << " answered " << c.key;
        TearDown();
    }
}

// Four cycles of tones (hz, ms); silence after every step, or only at the end of each cycle.
std::vector<ToneEvent> figure(const std::vector<std::pair<int, int>>& steps, bool silence_after_each,
                              int64_t start_us = 0) {
    std::vector<ToneEvent> out;
    int64_t t = start_us;
    for (int cycle = 0; cycle < 4; ++cycle) {
        for (auto [hz, ms] : steps) {
            out.push_back({t, hz});
            t += int64_t{ms} * 1000;
            if (silence_after_each) out.push_back({t, 0});
        }
        if (!silence_after_each) out.push_back({t, 0});
    }
    return out;
}

std::vector<ToneEvent> operator+(std::vector<ToneEvent> a, const std::vector<ToneEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Drill, VerdictsAndFlashesSoundTheirFigures) {
    open({{1, Question{'A', {"Stem", "(A) a"}, {}}}, {31, Question{'A', {"Stem", "(A) a"}, {}}}});
    ask(1, "a");  // right, then the section-A flash
    EXPECT_EQ(tones_since(0), figure({{260, 100}, {340, 100}, {440, 100}}, false) +
                                  figure({{240, 120}, {340, 80}, {440, 120}}, true, 1'200'000));
    std::size_t mark = backend.tones.events.size();
    ask(31, "b");  // wrong, then the section-B flash
    EXPECT_EQ(tones_since(mark),
              figure({{260, 120}, {140, 80}}, false) + figure({{440, 80}, {400, 120}, {400, 180}}, true, 800'000));
}

TEST_F(Drill, VerdictWordsAndTheirColours) {
    const std::string good(console::cp862("הפי ").view()), wrong(console::cp862("יוגש").view());
    open({{31, Question{'A', {"Stem", "(A) a"}, {}}}});
    ask(31, "b");
    // Stem on row 5, two empty rows, (A) on row 8, two more: the verdict row is 11.
    EXPECT_EQ(drill::I3, 11);
    EXPECT_EQ(row_text(11, 45, 48), wrong);
    EXPECT_EQ(fg(45, 11), 7);
    ask(31, "a");
    EXPECT_EQ(row_text(11, 45, 48), good);
    EXPECT_EQ(fg(45, 11), 12);
    EXPECT_EQ(fg(3, 8), 12);  // the option line is left in light red by the flash
}

TEST_F(Drill, ListingRowsAndTheCorrectLine) {
    struct Case {
        const char* name;
        int question;
        Question q;
        int16_t verdict_row;
        int16_t j;  // 0: J keeps the value of the question before (row 4, line "(A) first")
        std::string st70;
    };
    const Case cases[] = {
        {"no lines in section A", 2, {'A', {}, {}}, 5, 0, "(A) first"},
        {"no lines in section C", 92, {'A', {}, {}}, 7, 0, "(A) first"},
        {"no line carries the correct tag", 33, {'C', {"s", "(A) x", "(B) y"}, {}}, 12, 0, "(A) first"},
        {"two lines carry it: the later counts", 34, {'B', {"(B) one", "(A) x", "(B) two"}, {}}, 12, 9, "(B) two"},
        {"correct (A) in section B after the empty rows", 35, {'A', {"s", "(A) x"}, {}}, 11, 8, "(A) x"},
        {"each (A) adds two empty rows again", 36, {'B', {"(A) x", "(A) y", "(B) z"}, {}}, 14, 11, "(B) z"},
        {"a lower-case tag is no tag", 37, {'B', {"(b) no", "(A) x"}, {}}, 11, 0, "(A) first"},
        {"two-character and empty lines carry no tag", 38, {'A', {"(A", "", "(A) y"}, {}}, 12, 9, "(A) y"},
    };
    for (const Case& c : cases) {
        open({{1, Question{'A', {"(A) first"}, {}}}, {c.question, c.q}});
        ask(1, "x");  // its only line, on row 4, carries the correct tag
        ASSERT_EQ(drill::J, 4) << c.name;
        ask(c.question, "x");
        EXPECT_EQ(verdict_row, c.verdict_row) << c.name;
        EXPECT_EQ(drill::J, c.j ? c.j : 4) << c.name;
        EXPECT_EQ(drill::ST70, c.st70) << c.name;
        if (!c.j) {  // the flash rewrote the earlier question's line at its row
            EXPECT_EQ(row_text(4, 3, 11), "(A) first") << c.name;
            EXPECT_EQ(fg(3, 4), 12) << c.name;
        }
        TearDown();
    }
}

TEST_F(Drill, ExplanationColourStatesAndEmptyRows) {
    open({{1, Question{'A',
                       {"s", "(A) a"},
                       {
                           "Opening line",    // 12
                           "(B) COR early",   // still 12: no (A) yet
                           "(A) first",       // empty row before; 11
                           "(B) COR right",   // 10
                           "(C)  COR moved",  // COR not at 5-7: 11
                           "(a) lower",       // not a tag: 11
                           "x (A) inside",    // 11
                           "(A) COR again",   // empty row before; 10
                           "(D)",             // too short for the marker: 11
                       }}}});
    ask(1, "a");
    // Question rows 4-5, verdict row 7, the explanation from row 9.
    const std::pair<int, int> rows[] = {{9, 12},  {10, 12}, {12, 11}, {13, 10}, {14, 11},
                                        {15, 11}, {16, 11}, {18, 10}, {19, 11}};
    for (auto [row, colour] : rows) EXPECT_EQ(fg(3, row), colour) << "row " << row;
    EXPECT_EQ(row_text(11, 3, 5), "   ");
    EXPECT_EQ(row_text(17, 3, 5), "   ");
    EXPECT_EQ(drill::I3, 20);
    EXPECT_EQ(console::screen().attr & 15, 11);  // the colour of the last line, for the next prompt
}

TEST_F(Drill, EmptyExplanationLeavesColourTwelveTwoRowsBelowTheVerdict) {
    open({{1, Question{'A', {"s", "(A) a"}, {}}}});
    ask(1, "a");
    EXPECT_EQ(drill::I3, verdict_row + 2);
    EXPECT_EQ(console::screen().attr & 15, 12);
}

TEST_F(Drill, ExplanationPastRowTwentyFiveFollowsOnWhereTheLastWriteEnded) {
    std::vector<std::string> lines(20, "line");
    open({{1, Question{'A', {"s", "(A) a"}, lines}}});
    ask(1, "a");
    // Rows 9 to 25 take the first 17 lines; the positionings past row 25 do nothing, so the
    // other three follow row 25's line on the same row.
    EXPECT_EQ(row_text(25, 3, 18), "linelinelineline");
}

TEST_F(Drill, CorrectAnswerLineUpperCasesTheLetter) {
    open({{60, Question{'c', {"s", "(A) a", "(B) b", "(C) c"}, {}}}});
    ask(60, "a");
    EXPECT_EQ(row_text(17, 30, 46), std::string(console::cp862("C :הנוכנה הבושתה ").view()));
    EXPECT_EQ(fg(30, 17), 12);
    EXPECT_EQ(drill::J, 10);  // the "(C)" line was still found and flashed
    EXPECT_EQ(fg(3, 10), 12);
}

TEST_F(Drill, FlashBeforeAnyQuestionSetTheCorrectLineRewritesNothing) {
    open({{31, Question{'D', {"s", "(A) a"}, {}}}});
    backend.type("a");
    drill::I1 = 31;
    drill::QUESTION();
    console::Screen before = console::screen();
    std::size_t mark = backend.tones.events.size();
    drill::CANS1();
    EXPECT_EQ(console::screen().text(), before.text());
    EXPECT_EQ(console::screen().attrs(), before.attrs());
    EXPECT_EQ(backend.tones.events.size() - mark, 24u);  // the twelve tones still sound
}

TEST_F(Drill, ALengthByteAboveSeventyIsReadAsSeventy) {
    fixture::Bank bank = fixture::plain_bank({{31, Question{'A', {std::string(70, 'x') + "TAIL"}, {}}}});
    bank.lines[bank.index[31].T1].resize(70);
    bank.length_override = {{bank.index[31].T1, 200}};
    open(bank);
    ask(31, "a");
    EXPECT_EQ(row_text(5, 3, 72), std::string(70, 'x'));
    EXPECT_EQ(console::screen().at(73, 5).ch, ' ');
}

}  // namespace
