// The shipped bank's sources: one right answer of four in every question, the right letters
// spread over A to D, and no right answer that gives itself away by its length or, in section B,
// by being the sentence the other three are variations of, or in section C by sharing a root
// with a word of its sentence; and in section B, few right sentences that repeat the source's
// words and few questions whose options are the four mixes of two points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
                << "section " << section.name << ": letter "
                << "ABCD"[letter] << " is right " << count[letter] << " times";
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

// The words that carry a sentence's content, each cut to its crude stem: its words less the
// function words, which any restatement shares with its source.
std::set<std::u32string> content_stems(const std::u32string& text) {
    static const std::set<std::u32string> function_words = [] {
        std::istringstream list(
            "a an the and or but nor so yet for of to in on at by with from into onto over under about "
            "after before than then as if unless until till while when whenever where which who whom "
            "whose that this these those there here it its they them their theirs he him his she her "
            "hers we us our ours you your yours i me my mine one ones is are was were be been being am "
            "has have had having do does did done not no none never all any some each every both either "
            "neither most more many much few fewer less least only just also even still too very quite "
            "rather can could may might must shall should will would ought what how why own same other "
            "another such up down out off again once ever already though although because since however "
            "whether now dont doesnt didnt wont isnt arent wasnt werent hasnt havent hadnt cant couldnt "
            "wouldnt shouldnt");
        std::set<std::u32string> set;
        for (std::string w; list >> w;) set.insert(std::u32string(w.begin(), w.end()));
        return set;
    }();
    std::set<std::u32string> stems;
    for (const auto& w : words_of(text))
        if (!function_words.count(w)) stems.insert(crude_stem(w));
    return stems;
}

// Whether the option takes half or more of its content words from the sentence it restates.
bool echoes(const std::u32string& option, const std::u32string& source) {
    const auto own = content_stems(option), theirs = content_stems(source);
    std::size_t shared = 0;
    for (const auto& s : own) shared += theirs.count(s);
    return !own.empty() && shared * 2 >= own.size();
}

// Whether the four options cross two either-or points (A or B, C or D) into the four sentences
// that mix them: then the options pair off corner to corner, and each pair has between its two
// sentences every word of the other pair, give or take one word.
bool crosses_two_points(const std::array<std::u32string, 4>& options) {
    std::set<std::u32string> words[4];
    for (int k = 0; k < 4; ++k) words[k] = words_of(options[k]);
    for (int partner : {1, 2, 3}) {
        int other[2], n = 0;
        for (int k = 1; k < 4; ++k)
            if (k != partner) other[n++] = k;
        std::set<std::u32string> one = words[0], two = words[other[0]];
        one.insert(words[partner].begin(), words[partner].end());
        two.insert(words[other[1]].begin(), words[other[1]].end());
        int differ = 0;
        for (const auto& w : one) differ += two.count(w) ? 0 : 1;
        for (const auto& w : two) differ += one.count(w) ? 0 : 1;
        if (differ <= 1 && words[0] != words[partner] && words[0] != words[other[0]]) return true;
    }
    return false;
}

TEST(ShippedBank, WordEchoesAndCrossedPointsAreSeen) {
    const std::u32string source =
        U"The cafe stopped selling its cheese pastries because the cheese had doubled in price.";
    EXPECT_TRUE(echoes(U"The cafe has dropped the pastries, since the cheese costs double.", source));
    EXPECT_FALSE(echoes(U"Dearer imported cheese made the cafe drop its best-known pastries.", source));
    EXPECT_TRUE(crosses_two_points({U"The cafe still sells the pastries, though the cheese costs double.",
                                    U"The cafe has dropped the pastries, since the cheese costs double.",
                                    U"The cafe still sells the pastries, though they cost double.",
                                    U"The cafe has dropped the pastries, since they cost double."}));
    EXPECT_FALSE(crosses_two_points({U"The cafe began importing cheese once its pastry prices doubled.",
                                     U"Dearer imported cheese made the cafe drop its best-known pastries.",
                                     U"The cheese the cafe buys from Greece now costs twice what it did.",
                                     U"Customers gave up the cheese pastries after their price doubled."}));
}

TEST(ShippedBank, SectionBRightSentenceSaysItInOtherWords) {
    // A right sentence that reuses the source's words, among options built as every mix of two
    // yes-or-no points, lets a student match words instead of reading: such questions stay few.
    const banktool::Section& b = *banktool::section_named('B');
    int echoing = 0, crossed = 0;
    std::string echo_list, cross_list;
    for (const auto& q : shipped()) {
        if (q.section != b.name) continue;
        if (echoes(q.answers[q.right].text.chars, q.stem.chars)) {
            ++echoing;
            echo_list += " " + std::to_string(q.number);
        }
        std::array<std::u32string, 4> options;
        for (int k = 0; k < 4; ++k) options[k] = q.answers[k].text.chars;
        if (crosses_two_points(options)) {
            ++crossed;
            cross_list += " " + std::to_string(q.number);
        }
    }
    EXPECT_LE(echoing * 3, b.count)
        << "the right answer takes half or more of its content words from the source in questions" << echo_list;
    EXPECT_LE(crossed * 4, b.count) << "the options cross two points in questions" << cross_list;
}

}  // namespace
