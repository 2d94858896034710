// The shipped bank's sources: one right answer of four in every question, the right letters
// spread over A to D, and no right answer that gives itself away by its length.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/gift.h"

namespace {

std::vector<banktool::SourceQuestion> shipped() {
    banktool::Parser parser;
    for (const char* name : {"a.gift", "b.gift", "c.gift"}) {
        std::ifstream in(std::string(LURMETA_BANK_SOURCES) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        parser.parse(name, text.str());
    }
    parser.finish();
    for (const auto& e : parser.errors) ADD_FAILURE() << e.text();
    return parser.questions;
}

TEST(ShippedBank, EveryQuestionHasFourAnswersAndOneRight) {
    auto questions = shipped();
    ASSERT_EQ(questions.size(), 120u);
    for (const auto& q : questions) {
        EXPECT_EQ(q.answers.size(), 4u) << "question " << q.number;
        EXPECT_GE(q.right, 0) << "question " << q.number;
        EXPECT_LT(q.right, 4) << "question " << q.number;
        if (q.section != 'A') continue;
        // Section A explains: what the gap needs, and why each answer fits or fails.
        EXPECT_FALSE(q.general.blank()) << "question " << q.number;
        for (const auto& a : q.answers) EXPECT_FALSE(a.feedback.blank()) << "question " << q.number;
    }
}

TEST(ShippedBank, RightLettersSpreadOverAToD) {
    auto questions = shipped();
    for (const auto& section : banktool::kSections) {
        int count[4] = {};
        int run = 0, last = -1;
        for (const auto& q : questions) {
            if (q.section != section.name) continue;
            ++count[q.right];
            run = q.right == last ? run + 1 : 1;
            last = q.right;
            EXPECT_LE(run, 3) << "section " << section.name << ": a run of " << run << " ends at question " << q.number;
        }
        for (int letter = 0; letter < 4; ++letter)
            EXPECT_LE(count[letter] * 10, section.count * 3)
                << "section " << section.name << ": letter " << "ABCD"[letter] << " is right " << count[letter] << " times";
    }
}

TEST(ShippedBank, TheRightAnswerIsNotGivenAwayByItsLength) {
    auto questions = shipped();
    for (const auto& section : banktool::kSections) {
        int longest = 0, shortest = 0;
        for (const auto& q : questions) {
            if (q.section != section.name) continue;
            std::size_t right = q.answers[q.right].text.chars.size();
            bool is_longest = true, is_shortest = true;
            for (int k = 0; k < 4; ++k) {
                if (k == q.right) continue;
                is_longest &= q.answers[k].text.chars.size() < right;
                is_shortest &= q.answers[k].text.chars.size() > right;
            }
            longest += is_longest;
            shortest += is_shortest;
        }
        // Chance alone makes the right answer the longest in about a quarter of the questions.
        EXPECT_LE(longest * 3, section.count) << "section " << section.name;
        EXPECT_LE(shortest * 3, section.count) << "section " << section.name;
    }
}

TEST(ShippedBank, SectionCRightAnswerIsNotTheOnlyOneOfItsForm) {
    // A lone single word among phrases, or a lone phrase among single words, would point at the
    // right answer without the sentence: some other option has the right answer's form.
    auto words = [](const std::u32string& text) {
        int count = 0;
        bool in_word = false;
        for (char32_t c : text) {
            bool blank = c == U' ' || c == U'\t';
            count += !blank && !in_word;
            in_word = !blank;
        }
        return count;
    };
    for (const auto& q : shipped()) {
        if (q.section != 'C') continue;
        const bool single = words(q.answers[q.right].text.chars) == 1;
        bool matched = false;
        for (int k = 0; k < 4; ++k)
            if (k != q.right) matched |= (words(q.answers[k].text.chars) == 1) == single;
        EXPECT_TRUE(matched) << "question " << q.number << ": the right answer is the only "
                             << (single ? "single word" : "phrase");
    }
}

}  // namespace
