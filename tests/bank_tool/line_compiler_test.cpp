// The line compiler: mixed Hebrew, English, digits and brackets in display order, right alignment,
// option tags, wrapping, and the characters that cannot be shown.
#include <gtest/gtest.h>

#include "tests/bank_tool/support.h"
#include "tools/dump.h"
#include "tools/line_compiler.h"

namespace {

using banktest::make_text;
using banktool::Issue;
using banktool::lay_out;

std::size_t glyph_count(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// A line that ends at character 70: prefix, blanks, then the text as shown.
std::string right(const std::string& shown, const std::string& prefix = "") {
    return prefix + std::string(70 - prefix.size() - glyph_count(shown), ' ') + shown;
}

std::string repeat(const std::string& word, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? " " : "") + word;
    return out;
}

struct Reordering {
    const char* name;
    std::string typed;               // logical order, as typed
    std::string prefix;              // option tag, if any
    std::vector<std::string> shown;  // display order, as the screen shows it
};

const std::vector<Reordering>& reorderings() {
    static const std::vector<Reordering> table = {
        {"full stop of a Hebrew sentence that starts in English goes left",
         "Bagrut היא בחינה.",
         "",
         {right(".הניחב איה Bagrut")}},
        {"times and numbers keep their order; brackets mirrored",
         "הפגישה ב-10:30 (בערך) מחר.",
         "",
         {right(".רחמ (ךרעב) 10:30-ב השיגפה")}},
        {"a number after a colon and brackets", "מחיר (בשקלים): 5", "", {right("5 :(םילקשב) ריחמ")}},
        {"English words and a year inside Hebrew", "ב-2024 עברנו ל-Tel Aviv", "", {right("Tel Aviv-ל ונרבע 2024-ב")}},
        {"English stays as typed, on the left",
         "The bus leaves at 10:30 (sharp).",
         "",
         {"The bus leaves at 10:30 (sharp)."}},
        {"typographic punctuation becomes ASCII", "צה״ל – “כן” ’", "", {right("' \"ןכ\" - ל\"הצ")}},
        {"a left-to-right mark makes a paragraph English", "\u200Eשלום means hello", "", {"םולש means hello"}},
        {"a right-to-left mark makes a paragraph Hebrew, and is dropped",
         "\u200Fin the end",
         "",
         {right("in the end")}},
        {"tag and COR marker stay left of right-aligned Hebrew",
         "נכון - so that מציין מטרה.",
         "(C) COR ",
         {right(".הרטמ ןייצמ so that - ןוכנ", "(C) COR ")}},
        {"an English option", "had already given", "(A) ", {"(A) had already given"}},
        {"an empty option text leaves the tag alone", "", "(B) ", {"(B)"}},
        {"a wrapped English option is indented under its text",
         repeat("word", 14) + " end",
         "(A) ",
         {"(A) " + repeat("word", 13), "    word end"}},
        {"a wrapped Hebrew option: each line right-aligned, the next never at the tag",
         repeat("מילה", 14) + " סוף.",
         "(B) ",
         {right(repeat("הלימ", 13), "(B) "), right(".ףוס הלימ", "    ")}},
        // A paragraph is wrapped in logical order and each line reordered on its own: the first
        // word typed stands at the right end of the first line, the full stop at the left of the last.
        {"wrapped in logical order, then each line reordered",
         "ראשון " + repeat("אבגד", 13) + " אחרון.",
         "",
         {repeat("דגבא", 13) + " ןושאר", right(".ןורחא")}},
    };
    return table;
}

TEST(LineCompiler, PutsMixedTextInDisplayOrder) {
    for (const Reordering& r : reorderings()) {
        SCOPED_TRACE(r.name);
        std::vector<Issue> issues;
        auto lines = lay_out(make_text(r.typed), r.prefix, issues);
        EXPECT_TRUE(issues.empty());
        EXPECT_EQ(banktest::glyphs(lines), r.shown);
        for (const auto& line : lines) EXPECT_LE(line.bytes.size(), 70u);
    }
}

// What dump relies on: a line read back into logical order lays out as the same line again.
TEST(LineCompiler, ReadsItsOwnLinesBack) {
    for (const Reordering& r : reorderings()) {
        SCOPED_TRACE(r.name);
        std::vector<Issue> issues;
        std::vector<std::string> lines;
        for (const auto& l : lay_out(make_text(r.typed), r.prefix, issues)) lines.push_back(l.bytes);
        bool exact = false;
        auto paragraphs = banktool::unlay(lines, r.prefix, exact);
        EXPECT_TRUE(exact);
        ASSERT_EQ(paragraphs.size(), 1u);
        std::vector<std::string> again;
        for (const auto& l : lay_out(make_text(banktool::to_utf8(paragraphs[0])), r.prefix, issues))
            again.push_back(l.bytes);
        EXPECT_EQ(again, lines);
    }
}

TEST(LineCompiler, NamesWhatCannotBeShownAndWhere) {
    const struct {
        std::string typed;
        int col;
        std::string message;
    } cases[] = {
        {"שָלום", 2, "Hebrew point U+05B8 is not in code page 862 (write the word without points)"},
        {"snow ☃", 6, "character '☃' (U+2603) is not in code page 862"},
        {"bell\x07", 5, "control character U+0007 in the text"},
        {"a " + std::string(71, 'x'), 3, "a word of 71 characters does not fit in a line of 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<Issue> issues;
        lay_out(make_text(c.typed), "", issues);
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_EQ(issues[0].pos, (banktool::Pos{1, c.col}));
        EXPECT_EQ(issues[0].message, c.message);
    }
}

// Every character of the code page that a bracket pair mirrors into is in the code page too, so
// no line can fail on its way to the screen.
TEST(LineCompiler, MirroredBracketsStayInTheCodePage) {
    for (const char* pair : {"(x)", "[x]", "{x}", "<x>", "«x»", "≤x≥"}) {
        SCOPED_TRACE(pair);
        std::vector<Issue> issues;
        auto lines = lay_out(make_text(std::string("א ") + pair), "", issues);
        EXPECT_TRUE(issues.empty());
        EXPECT_EQ(lines.size(), 1u);
    }
}

}  // namespace
