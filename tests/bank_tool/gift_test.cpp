// The GIFT subset: what it accepts and how, and every way out of it named with its place.
#include <gtest/gtest.h>

#include "tests/bank_tool/support.h"
#include "tools/compile.h"

namespace {

using banktest::around;
using banktest::messages;

// One malformed source and the complete list of messages it must give. The count matters as much
// as the text: around takes it as the share of the section that the text covers, so a wrong count
// would add a complaint about too few or too many questions to the expected ones. It is 0 for the
// question that directly follows its $CATEGORY line, because that question is not counted, and 2
// where a blank line splits one question into two.
struct BadSource {
    char section;
    std::string text;  // starts on line 3 of t.gift
    // The whole list in the order reported, each with file, line and column; an additional message
    // fails the case just as a missing one does.
    std::vector<std::string> errors;
    int questions = 1;  // questions the text holds, counted by its section
};

TEST(GiftSubset, NamesEachWayOutWithItsPlace) {
    const BadSource cases[] = {
        {'B', "::Q:: Stem {=a ~b ~c}", {"t.gift:3:12: expected four answers, found 3"}},
        {'B', "::Q:: Stem {=a =b ~c ~d}", {"t.gift:3:16: expected one right answer (=), found 2"}},
        {'B', "Stem {~a ~b ~c ~d}", {"t.gift:3:6: expected one right answer (=), found 0"}},
        {'B', "Stem {= ~b ~c ~d}", {"t.gift:3:7: empty answer"}},
        {'B',
         "Stem {=a ~b ~c ~d} more",
         {"t.gift:3:20: text after the answers block: in section B the answers block ends the question"}},
        // A blank line ends the question, so the block is left open and the rest is a second question.
        {'B',
         "Stem {\n=a\n\n~b ~c ~d}",
         {"t.gift:3:6: the answers block is not closed with } (a blank line ends a question)",
          "t.gift:6:9: unescaped '}' in the question text (write \\} for the character itself)"},
         2},
        {'B', "Stem \\q {=a ~b ~c ~d}", {"t.gift:3:6: a backslash must be followed by one of ~ = # { } : \\ n"}},
        {'B',
         "Stem {=a {b} ~b ~c ~d}",
         {"t.gift:3:10: unescaped '{' in the answer (write \\{ for the character itself)"}},
        {'A',
         "Stem {=a#x#y ~b ~c ~d}",
         {"t.gift:3:11: unescaped '#' in the feedback (write \\# for the character itself)"}},
        {'A', "Stem {=a ####g ~b ~c ~d}", {"t.gift:3:16: answers come before the general feedback (####)"}},
        {'A', "Stem {=a ####g ####h ~b ~c ~d}", {"t.gift:3:16: a second general feedback (####)"}},
        {'B',
         "Stem {=a ~%50%b ~c ~d}",
         {"t.gift:3:11: answer weights (%50%) are not supported: mark one answer with = and the others with ~"}},
        {'B', "Stem {T}", {"t.gift:3:7: true/false questions are not supported: give four answers with = and ~"}},
        {'B', "Stem {#5}", {"t.gift:3:7: numerical questions are not supported: give four answers with = and ~"}},
        {'B', "Stem {}", {"t.gift:3:6: empty answers block: give four answers (essay questions are not supported)"}},
        {'B', "Stem {a ~b}", {"t.gift:3:7: expected = or ~ to begin an answer"}},
        {'B', "Stem only", {"t.gift:3:1: no answers block: a question needs { with four answers }"}},
        {'B', "::Q: Stem {=a ~b ~c ~d}", {"t.gift:3:1: the title is not closed with ::"}},
        {'B',
         "::Q:: [markdown]Stem {=a ~b ~c ~d}",
         {"t.gift:3:7: [markdown] text is not supported: write plain text (or [html])"}},
        {'B', "Stem \xFF {=a ~b ~c ~d}", {"t.gift:3:6: malformed UTF-8 (byte 0xFF)"}},
        // Bytes of UTF-8's form that name no character (UTF-16 written as UTF-8): never "Windows-1255".
        {'B',
         "Stem \xED\xA0\x80 {=a ~b ~c ~d}",
         {"t.gift:3:6: the bytes 0xED 0xA0 0x80 have the form of UTF-8 but name no character (a surrogate, an overlong "
          "form, or a number beyond U+10FFFF)"}},
        {'B',
         "[html]Stem &#xD800; {=a ~b ~c ~d}",
         {"t.gift:3:12: the numeric entity &#xD800; in the [html] question text names no character (a surrogate, or a "
          "number beyond U+10FFFF)"}},
        {'B',
         "[html]Stem &#1114112; {=a ~b ~c ~d}",
         {"t.gift:3:12: the numeric entity &#1114112; in the [html] question text names no character (a surrogate, or a "
          "number beyond U+10FFFF)"}},
        {'B', "Stem\x01 {=a ~b ~c ~d}", {"t.gift:3:5: control character U+0001 in the source"}},
        {'B',
         "::Q:: Stem {=a ~b ~c ~d}\n\n$CATEGORY: D\n\n::Q:: Stem {=a ~b ~c ~d}\n\n$CATEGORY: B",
         {"t.gift:5:12: unknown category 'D': the sections are A, B and C"}},  // its questions are left out unsaid
        {'B', "$CATEGORY: B\n::Q:: Stem {=a ~b ~c ~d}", {"t.gift:4:1: leave a blank line after the $CATEGORY line"}, 0},
    };
    // The cases share no state: each builds a full bank of its own, so one failure does not
    // disturb the next. The trace adds the source text to a failure message, as the table has no
    // names.
    for (const BadSource& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = banktool::build(around(c.section, c.text, c.questions));
        EXPECT_EQ(messages(result.errors), c.errors);
    }
}

TEST(GiftSubset, CountsTheQuestionsOfEachSection) {
    auto one_too_many = around('A', banktest::filler('A', 31), 31);
    EXPECT_EQ(messages(banktool::build(one_too_many).errors),
              std::vector<std::string>{"t.gift:63:1: section A already has its 30 questions (1 to 30)"});

    // The text holds 59 questions but is declared as 60, which keeps around from making up the
    // missing one. A shortage belongs to no single line, so the message names the file without
    // line or column.
    auto one_short = around('B', banktest::filler('B', 59), 60);
    EXPECT_EQ(messages(banktool::build(one_short).errors),
              std::vector<std::string>{"t.gift: section B has 59 of its 60 questions (31 to 90)"});

    auto files = around('C', banktest::filler('C', 30), 30);
    files.pop_back();  // no section C at all
    // With its file gone, section C has no source that could be blamed, so this message starts
    // without a file name, unlike the shortage above.
    EXPECT_EQ(messages(banktool::build(files).errors),
              std::vector<std::string>{"section C has none of its 30 questions (91 to 120)"});
}

// Question 31 of a bank whose first section-B question is text, as the screen shows it.
std::vector<std::string> lines_of_31(const std::string& text) {
    // Section B runs from 31 to 90, so the text given here becomes question 31 and the filler
    // follows it. The index is read by question number, with no shift by one.
    auto result = banktool::build(around('B', text));
    // ASSERT_EQ returns without a value and so cannot be used in a function that returns a vector.
    // EXPECT_EQ records the failure and the function goes on to read the index.
    EXPECT_EQ(messages(result.errors), std::vector<std::string>{});
    const auto& r = result.bank.index[31];
    std::vector<std::string> out;
    // Both ends of the range belong to the question, hence the <= in the loop.
    for (int n = r.T1; n <= r.T2; ++n) out.push_back(banktest::glyphs(result.bank.lines[n].TX()));
    return out;
}

TEST(GiftSubset, ReadsTheFormsItAccepts) {
    // Shared by the cases that differ in layout alone: the same stem and answers must come out
    // however the source is broken into lines. The tags follow the order of the answers in the
    // source, and nothing on the screen tells which one had the = mark.
    const std::vector<std::string> plain = {"Stem", "(A) a", "(B) b", "(C) c", "(D) d"};
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> shown;
    } cases[] = {
        {"answers on one line", "Stem {~a ~b =c ~d}", plain},
        {"one answer a line, title, comments inside",
         "// a comment\n::T1:: Stem {\n~a\n// between answers\n~b\n=c\n~d\n}", plain},
        {"a question over several lines", "::T1::\nStem\n{\n~a ~b\n=c ~d }", plain},
        {"line ends of another system, and a byte-order mark", "Stem {\r\n~a\r\n~b\r\n=c\r\n~d\r\n}\r", plain},
        {"escapes",
         "Cost \\{1\\} \\= \\~ \\# \\: \\\\ x {~a\\=1 ~b ~c =d}",
         {"Cost {1} = ~ # : \\ x", "(A) a=1", "(B) b", "(C) c", "(D) d"}},
        {"paragraph breaks, an empty one an empty row",
         "First.\\n\\nThird. {~a ~b =c ~d}",
         {"First.", "", "Third.", "(A) a", "(B) b", "(C) c", "(D) d"}},
        {"blanks run together",
         "Many   blanks\there {~a   b ~b =c ~d}",
         {"Many blanks here", "(A) a b", "(B) b", "(C) c", "(D) d"}},
        {"an empty stem", "::T:: {~a ~b =c ~d}", {"(A) a", "(B) b", "(C) c", "(D) d"}},
        {"Moodle's plain text format", "::T:: [moodle]Stem {~a ~b =c ~d}", plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_of_31(c.text), c.shown);
    }
    // The byte-order mark stands only at the very start of a file.
    auto files = around('B', "Stem {~a ~b =c ~d}");
    files[1].bytes = "\xEF\xBB\xBF" + files[1].bytes;
    EXPECT_EQ(messages(banktool::build(files).errors), std::vector<std::string>{});
}

TEST(GiftSubset, SectionAPutsTheGapWhereTheAnswersStandAndFeedbackInTheExplanation) {
    // The source covers the three states of feedback: present, absent (Although) and begun but
    // empty (For example#). The last two must look alike in the explanation. The = mark stands on
    // the second answer, so COR is expected after (B), and the text behind the closing brace
    // continues the sentence after the gap.
    auto result = banktool::build(around('A', "::Q1:: Plastic bags take years to break down. {\n"
                                              "~However#however מציין ניגוד.\n"
                                              "=As a result#נכון - זו תוצאה.\n"
                                              "~Although\n"
                                              "~For example#\n"
                                              "####הפער דורש מילת תוצאה.\n"
                                              "}, many shops now charge for them."));
    ASSERT_EQ(messages(result.errors), std::vector<std::string>{});
    const auto& r = result.bank.index[1];
    EXPECT_EQ(r.TA, 'B');
    std::vector<std::string> lines, explanation;
    for (int n = r.T1; n <= r.T2; ++n) lines.push_back(banktest::glyphs(result.bank.lines[n].TX()));
    for (int n = r.T3; n <= r.T4; ++n) explanation.push_back(banktest::glyphs(result.bank.lines[n].TX()));
    // The gap is ten underscores wide and counts towards the 70 columns like a word. The first
    // line reaches column 65 with "now"; a blank and "charge" would take it to 72, so "charge"
    // begins the second line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Plastic bags take years to break down. __________, many shops now",
                         "charge for them.",
                         "(A) However",
                         "(B) As a result",
                         "(C) Although",
                         "(D) For example",
                     }));
    // Builds an expected line that ends at column 70: the prefix at the left, then blanks, then
    // the text in display order. Characters are counted by skipping UTF-8 continuation bytes, so a
    // Hebrew letter of two bytes counts once. The prefix is measured in bytes and must be ASCII.
    // Prefix and text together may not exceed 70 characters, because the subtraction is unsigned.
    auto right = [](std::string prefix, const std::string& shown) {
        std::size_t glyphs = 0;
        for (unsigned char c : shown) glyphs += (c & 0xC0) != 0x80;
        return prefix + std::string(70 - prefix.size() - glyphs, ' ') + shown;
    };
    // General feedback first; then every option, the ones without feedback by their tag alone.
    EXPECT_EQ(explanation, (std::vector<std::string>{
                               right("", ".האצות תלימ שרוד רעפה"),
                               right("(A) ", ".דוגינ ןייצמ however"),
                               right("(B) COR ", ".האצות וז - ןוכנ"),
                               "(C)",
                               "(D)",
                           }));
}

}  // namespace
