// The shipped bank's sources: one right answer of four in every question, the right letters
// spread over A to D, and no right answer that gives itself away by its length or, in section B,
// by being the sentence the other three are variations of, or in section C by sharing a root
// with a word of its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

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

// The words of an option, lower-cased, punctuation dropped: an apostrophe inside a word goes
// ("doctors' views" gives "doctors" and "views", "don't" gives "dont"), anything else that is not a
// letter or a digit parts words.
std::set<std::u32string> words_of(const std::u32string& text) {
    std::set<std::u32string> words;
    std::u32string word;
    for (char32_t c : text + U' ') {
        if (c == U'\'' || c == U'\u2019') continue;
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
            word += c;
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// A word with one common ending taken off ("sketched" and "sketchbooks" both begin "sketch",
// "musical" gives "music"): crude, but enough to see that two words come from one root.
std::u32string crude_stem(const std::u32string& word) {
    for (std::u32string_view end : {U"ing", U"ed", U"es", U"s", U"er", U"ly", U"al"})
        if (word.size() >= end.size() + 3 && word.ends_with(end)) return word.substr(0, word.size() - end.size());
    return word;
}

bool same_root(const std::u32string& a, const std::u32string& b) {
    const std::u32string x = crude_stem(a), y = crude_stem(b);
    return x == y || (std::min(x.size(), y.size()) >= 4 && (x.starts_with(y) || y.starts_with(x)));
}

TEST(ShippedBank, SectionCRightAnswerSharesNoRootWithItsSentence) {
    // A right answer that repeats a word of the sentence ("sketched" for a sentence about
    // sketchbooks) is found by matching words, without knowing what the marked word means.
    const std::set<std::u32string> function_words = {U"a",  U"an", U"the", U"of", U"to",   U"in",   U"on",
                                                     U"at", U"by", U"for", U"up", U"out",  U"and",  U"or",
                                                     U"as", U"is", U"be",  U"it", U"each", U"other"};
    for (const auto& q : shipped()) {
        if (q.section != 'C') continue;
        const auto sentence = words_of(q.stem.chars);
        for (const auto& word : words_of(q.answers[q.right].text.chars)) {
            if (function_words.count(word)) continue;
            for (const auto& other : sentence)
                EXPECT_FALSE(same_root(word, other))
                    << "question " << q.number << ": the right answer's \"" << std::string(word.begin(), word.end())
                    << "\" shares a root with the sentence's \"" << std::string(other.begin(), other.end()) << "\"";
        }
    }
}

// The option that shares the most words with the other three (the words it has in common with
// each of them, added up), or -1 when two options tie for the most.
int centre_option(const banktool::SourceQuestion& q) {
    std::set<std::u32string> words[4];
    for (int k = 0; k < 4; ++k) words[k] = words_of(q.answers[k].text.chars);
    int shared[4] = {};
    for (int k = 0; k < 4; ++k)
        for (int other = 0; other < 4; ++other)
            if (other != k)
                for (const auto& w : words[k]) shared[k] += words[other].count(w) ? 1 : 0;
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (shared[k] > shared[best]) best = k;
    for (int k = 0; k < 4; ++k)
        if (k != best && shared[k] == shared[best]) return -1;
    return best;
}

TEST(ShippedBank, SectionBRightSentenceIsNotTheCentreOfTheOthers) {
    // When the wrong sentences are edits of the right one, the right one shares the most words with
    // the rest, and a student can find it without reading the source. Chance alone makes the right
    // answer the centre in fewer than a quarter of the questions, as some have no centre at all.
    const banktool::Section& b = *banktool::section_named('B');
    int centred = 0;
    std::string which;
    for (const auto& q : shipped()) {
        if (q.section != b.name || centre_option(q) != q.right) continue;
        ++centred;
        which += " " + std::to_string(q.number);
    }
    EXPECT_LE(centred * 4, b.count) << "the right answer is the centre option in questions" << which;
}

}  // namespace
