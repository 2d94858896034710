// Moodle's GIFT export read as teachers' own sources are, and the mistakes that get a message of
// their own: each form and each mistake with what it gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/compile.h"
#include "tools/dump.h"
#include "tools/util.h"

namespace {

using banktest::around;
using banktest::messages;
namespace fs = std::filesystem;

// The folder comes from a macro that the build has to define as a string literal. Uses below add
// the slash before the file name.
const std::string kFixtures = std::string(LURMETA_BANK_TOOL_FIXTURES);

// The screen lines of a question of a built bank, and its explanation's.
struct Shown {
    // Kept apart so that a comparison can tell a fault in the question from one in its
    // explanation.
    std::vector<std::string> lines, explanation;
};
// Takes n as the question's number in the whole bank, 1 to 120, not its place within a section.
// The caller must have checked that the build gave no errors, since the index is read without a
// test of its own. Both ranges include their last line, and an empty range leaves its vector
// empty.
Shown shown(const banktool::BuildResult& result, int n) {
    Shown out;
    const auto& r = result.bank.index[static_cast<std::size_t>(n)];
    for (int k = r.T1; k <= r.T2; ++k) out.lines.push_back(banktest::glyphs(result.bank.lines[k].TX()));
    for (int k = r.T3; k <= r.T4; ++k) out.explanation.push_back(banktest::glyphs(result.bank.lines[k].TX()));
    return out;
}

// Each of Moodle's forms gives what the form a teacher types gives.
TEST(MoodleForms, GiveWhatTheTypedFormGives) {
    // Each row pairs two sources that must show the same screen, so no expected lines are spelled
    // out and a row stays valid if the layout changes. For instance "One<br><br>Three" must equal
    // "One\n\nThree": the first break ends the row and the second leaves an empty one. In the same
    // way a run of five underscores, or of three inside a span, must equal an answers block placed
    // in the sentence itself.
    const struct {
        const char* name;
        char section;
        std::string moodle, typed;  // the first question of the section
    } cases[] = {
        {"format markers before answers and feedback", 'A',
         "Stem {=[plain]a#[moodle]why ~[moodle]b ~ [plain]c ~d ####[plain]all} end.",
         "Stem {=a#why ~b ~c ~d ####all} end."},
        {"[html] paragraphs, line breaks and dropped tags", 'B',
         "[html]<p>First <b>bold</b> <I>it</I> <u>u</u> <strong>s</strong> <em>e</em> <span class\\=\"x\">span</span>.</p>"
         "<p>Second.<br/>Third.</p> {=[html]<p>a</p> ~b ~c ~d}",
         "First bold it u s e span.\\nSecond.\\nThird. {=a ~b ~c ~d}"},
        {"[html] empty rows from <br> in a row", 'B', "[html]One<br><br>Three {=a ~b ~c ~d}",
         "One\\n\\nThree {=a ~b ~c ~d}"},
        {"[html] entities", 'B', "[html]&amp; &lt;&gt; &quot;&#39;&apos;&nbsp;&#1488;&#x5D1; {=[html]a&amp;b ~b ~c ~d}",
         "& <> \"'' אב {=a&b ~b ~c ~d}"},
        {"[html] line ends and \\n are blanks", 'B', "[html]<p>one\\ntwo\nthree</p> {=a ~b ~c ~d}",
         "one two three {=a ~b ~c ~d}"},
        {"the gap as underscores, the answers at the end", 'A', "Before _____ after. {=a ~b ~c ~d ####g}",
         "Before {=a ~b ~c ~d ####g} after."},
        {"the gap in [html], inside a span", 'A', "[html]<p>Before <span>___</span> after.</p>{=a ~b ~c ~d ####g}",
         "Before {=a ~b ~c ~d ####g} after."},
        {"no underscores: the gap at the end", 'A', "Before {=a ~b ~c ~d ####g}", "Before {=a ~b ~c ~d ####g}"},
        {"a category path", 'C', "::Q:: Stem {=a ~b ~c ~d}", "::Q:: Stem {=a ~b ~c ~d}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto moodle = around(c.section, c.moodle);
        // This row cannot be written as question text, because what differs is the first line of
        // section C's file. The replacement stops before the newline, which keeps the blank line
        // and the question where they were. The row is found by its name: if the name in the table
        // changes and this one does not, the row compares two identical sources and proves
        // nothing.
        if (std::string(c.name) == "a category path")
            moodle[2].bytes.replace(0, moodle[2].bytes.find('\n'), "$CATEGORY: $course$/top/Default for English/ C ");
        // The two banks differ in the first question of the section alone, the rest being the same
        // filler, so that question has the same number in both.
        const auto got = banktool::build(moodle), want = banktool::build(around(c.section, c.typed));
        // Both lists are asserted before any line is read, since a bank from a failed build need
        // not hold the question.
        ASSERT_EQ(messages(got.errors), std::vector<std::string>{});
        ASSERT_EQ(messages(want.errors), std::vector<std::string>{});
        // The first number of the section: 1 for A, 31 for B and 91 for C. The result is used
        // without a null check, which holds because the table names just these three letters.
        const int n = banktool::section_named(c.section)->first;
        EXPECT_EQ(shown(got, n).lines, shown(want, n).lines);
        EXPECT_EQ(shown(got, n).explanation, shown(want, n).explanation);
    }
}

// A whole file as Moodle exports it: what each of its questions shows.
TEST(MoodleForms, ReadAWholeExport) {
    // Called for its files of sections B and C; the one for section A is replaced on the next
    // line.
    std::vector<banktool::SourceFile> files = around('A', "");
    files[0] = {"moodle-export.gift", banktest::read_file(kFixtures + "/moodle-export.gift")};
    // The export holds two questions of section A, and 28 of filler bring it to 30. The filler
    // goes in directly behind the export, so the two exported questions come first and can be read
    // as 1 and 2.
    files.insert(files.begin() + 1, {"rest.gift", "$CATEGORY: A\n\n" + banktest::filler('A', 28)});
    const auto result = banktool::build(files);
    ASSERT_EQ(messages(result.errors), std::vector<std::string>{});
    // The prefix takes part of the 70 columns: "(C) COR " is 8 characters long and leaves 62 for
    // blanks and text. Expected texts are written in display order, so Hebrew stands reversed in
    // them.
    const auto right = [](std::string prefix, const std::string& text) {
        std::size_t glyphs = 0;
        for (unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
        return prefix + std::string(70 - prefix.size() - glyphs, ' ') + text;
    };
    // An explanation opens with the general feedback, here two right-aligned lines, and then goes
    // through the options from A to D. COR stands at (C), the right answer.
    const Shown q1 = shown(result, 1);
    EXPECT_EQ(q1.lines, (std::vector<std::string>{"Our school started a compost project last year __________ less food",
                                                  "waste would end up in the local landfill.", "(A) even though",
                                                  "(B) because of", "(C) so that", "(D) unless"}));
    // [plain] text is not HTML: its &quot; stays as it is.
    EXPECT_EQ(q1.explanation, (std::vector<std::string>{
                                  right("", ".רושיק תלימ ךירצ קירה םוקמב"),
                                  right("", ".so that :הרטמ העיבמש"),
                                  right("(A) ", ".דוגינ עיבמ even though"),
                                  right("(B) ", ".םצע םש אב because of ירחא"),
                                  right("(C) COR ", ".הרטמ עיבמ so that & ןוכנ"),
                                  right("(D) ", ".;quot&ןכ םא אלא;quot& ושוריפ unless"),
                              }));
    // The angle brackets in (B) and the ampersand in the stem are text and not markup, so they
    // have to survive the step that drops tags.
    const Shown q2 = shown(result, 2);
    EXPECT_EQ(q2.lines, (std::vector<std::string>{"The train leaves at 8:30 & arrives __________ noon.", "(A) before",
                                                  "(B) <after>", "(C) at the", "(D) 'round'"}));
}

// The warnings of one file.
std::vector<std::string> of(const std::vector<banktool::Diagnostic>& warnings, const std::string& file) {
    std::vector<std::string> out;
    // Compares the whole file name and keeps the order of the warnings. The filler is kept in
    // other files, so what is said about it does not get into the expected lists.
    for (const banktool::Diagnostic& d : warnings)
        if (d.file == file) out.push_back(d.text());
    return out;
}

// Sections B and C as Moodle exports them: the answers without a marker read as the question's
// [html], entities decoded, the bold or underlined marked word in capitals with a warning.
TEST(MoodleForms, ReadAnExportOfSectionsBAndC) {
    // Of the three files made here only section A's is kept as it is. The export takes the place
    // of section B's file and also brings questions of section C, so the file for C is emptied
    // below.
    auto files = around('B', "", 0);
    files[1] = {"moodle-export-bc.gift", banktest::read_file(kFixtures + "/moodle-export-bc.gift")};
    files[2].bytes.clear();
    // The export brings two questions to each section: 2 + 58 = 60 for B and 2 + 28 = 30 for C.
    // One file can serve both sections, because a later $CATEGORY line switches the section.
    files.push_back(
        {"rest.gift", "$CATEGORY: B\n\n" + banktest::filler('B', 58) + "$CATEGORY: C\n\n" + banktest::filler('C', 28)});
    // Numbered by their titles, so the rest of the sections may come after them.
    files.back().bytes = std::regex_replace(files.back().bytes, std::regex("::F::"), "");
    const auto result = banktool::build(files);
    ASSERT_EQ(messages(result.errors), std::vector<std::string>{});
    // The entities in the answers must come out as the characters they stand for although the
    // answers have no [html] marker of their own. They take the format of their question.
    EXPECT_EQ(shown(result, 31).lines,
              (std::vector<std::string>{"The meeting was put off because the manager's flight was late.",
                                        "(A) The meeting was delayed.", "(B) The meeting was cancelled & never held.",
                                        "(C) The manager did not attend & enjoy it.", "(D) The flight was put off."}));
    EXPECT_EQ(
        shown(result, 32).lines,
        (std::vector<std::string>{
            "Tickets are sold out, so you can only watch it online.", "(A) You can buy a ticket <at the door>.",
            "(B) Watching online is the only way left.", "(C) The show is free.", "(D) The show was not filmed."}));
    // The first line is enough here, as the marked words fall in it and the capitals are what is
    // tested.
    EXPECT_EQ(shown(result, 91).lines.front(), "On the weekend after we moved in, my father and my uncle PUT UP a");
    EXPECT_EQ(shown(result, 92).lines.front(), "The team plans to RELEASE its findings next month.");
    const std::string f = "moodle-export-bc.gift:";
    // The warnings come in the order of the lines in the file. A tag is treated by its use: <em>
    // in an answer is dropped, while <strong> and <u> around the marked word of section C turn
    // into capitals.
    EXPECT_EQ(of(result.warnings, "moodle-export-bc.gift"),
              (std::vector<std::string>{
                  f + "22:18: HTML tag <em> in the [html] answer is dropped: the screen has one style",
                  f + "32:74: <strong> around 'PUT UP' in the [html] question text is shown as capitals, "
                      "the drill's marking of a word",
                  f + "40:35: <u> around 'RELEASE' in the [html] question text is shown as capitals, the "
                      "drill's marking of a word"}));

    // Shown clean by the command line, the rest of the bank from the shipped one.
    const std::string dir = fixture::temp_dir();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the command below reads it.
    std::ofstream(dir + "/bc.gift") << banktest::read_file(kFixtures + "/moodle-export-bc.gift");
    const banktest::Ran r = banktest::run({"show", dir + "/bc.gift", "91"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("my uncle PUT UP a"), std::string::npos);
}

// What [html] text holds beyond the subset is dropped with a warning that names it, never shown.
TEST(MoodleForms, HtmlBeyondTheSubsetIsDroppedWithAWarning) {
    // The expected place is that of the opening tag or entity. In the first row [html] takes
    // columns 1 to 6, <p> 7 to 9 and "See " 10 to 13, so <a> is at 14; the second <a> adds no
    // warning of its own. A dropped entity leaves the blanks on both sides, which then run
    // together: "x &euro; y" shows as "x y". The section decides about <b>: dropped in B, capitals
    // in C, where a tag nested inside still gets its own warning.
    const struct {
        char section;
        std::string text;  // the first question of its section, on line 3 of t.gift
        std::string first_line;
        std::vector<std::string> warnings;
    } cases[] = {
        {'B',
         "[html]<p>See <a href\\=\"x\">this</a> <a>too</a></p> {=a ~b ~c ~d}",
         "See this too",
         {"t.gift:3:14: HTML tag <a> in the [html] question text is dropped: only <p>, <br>, <b>, <u>, <strong>, <i>, <em> "
          "and <span> are read"}},
        {'B',
         "Stem {=[html]<table>a ~b ~c ~d}",
         "Stem",
         {"t.gift:3:14: HTML tag <table> in the [html] answer is dropped: only <p>, <br>, <b>, <u>, <strong>, <i>, <em> and "
          "<span> are read"}},
        {'B',
         "[html]x &euro; y&hellip; {=a ~b ~c ~d}",
         "x y...",
         {"t.gift:3:9: unknown HTML entity &euro; in the [html] question text is dropped (&amp; &lt; &gt; &quot; &#39; "
          "&nbsp; &hellip; &ndash; &mdash; the quotes and numeric ones are read)"}},
        {'B',
         "[html]1 < 2 & 3 {=a ~b ~c ~d}",
         "1 < 2 & 3",
         {"t.gift:3:9: a '<' without '>' in the [html] question text is shown as it is (write &lt; for it)",
          "t.gift:3:13: a '&' that begins no entity in the [html] question text is shown as it is (write &amp; for it)"}},
        {'B',
         "[html]<b>Bold</b> is not a mark in B {=a ~b ~c ~d}",
         "Bold is not a mark in B",
         {"t.gift:3:7: HTML tag <b> in the [html] question text is dropped: the screen has one style"}},
        {'C',
         "[html]A <b>marked <i>word</i></b> here {=a ~b ~c ~d}",
         "A MARKED WORD here",
         {"t.gift:3:9: <b> around 'MARKED WORD' in the [html] question text is shown as capitals, the drill's marking of a "
          "word",
          "t.gift:3:19: HTML tag <i> in the [html] question text is dropped: the screen has one style"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = banktool::build(around(c.section, c.text));
        ASSERT_EQ(messages(result.errors), std::vector<std::string>{});
        // One line is compared, so the first line of a case must fit into 70 columns.
        EXPECT_EQ(shown(result, banktool::section_named(c.section)->first).lines.front(), c.first_line);
        // The list is exact, so a tag or entity dropped without a word fails here even if the line
        // looks right.
        EXPECT_EQ(of(result.warnings, "t.gift"), c.warnings);
    }
}

// The mixed fixture comes back byte for byte through dump, with every character that strict
// parsers want escaped written so.
TEST(MoodleForms, DumpEscapesWhatMoodleEscapesAndComesBack) {
    std::vector<banktool::SourceFile> files = {{"mixed.gift", banktest::read_file(kFixtures + "/mixed.gift")}};
    // The fixture holds three questions of each section, so the filler supplies 27, 57 and 27. The
    // count is taken from the section table and not written out.
    for (char section : {'A', 'B', 'C'})
        files.push_back({std::string(1, section) + ".gift",
                         std::string("$CATEGORY: ") + section + "\n\n" +
                             banktest::filler(section, banktool::section_named(section)->count - 3)});
    const auto first = banktool::build(files);
    ASSERT_EQ(messages(first.errors), std::vector<std::string>{});
    const banktool::DumpResult dumped = banktool::dump(first.bank);
    // No notes means that dump had nothing to remark on for this bank.
    EXPECT_EQ(dumped.notes, std::vector<std::string>{});
    // Each section's category says what the section is, and reads back as the section.
    for (const char* category : {"$CATEGORY: Lurmeta/A - complete the missing part\n",
                                 "$CATEGORY: Lurmeta/B - the sentence closest in meaning\n",
                                 "$CATEGORY: Lurmeta/C - the word or phrase that fits the marked word\n"})
        EXPECT_NE(dumped.gift.find(category), std::string::npos) << category;
    // These are C++ literals, so each doubled backslash is one in the GIFT text: "8\\:30" looks
    // for 8\:30, and "50\\\\50" for two backslashes, the escaped form of one.
    for (const char* escaped : {"8\\:30", "\\{roughly\\}", "about \\= ", "\\~ in spite", "50\\#", "50\\\\50", "9\\:00"})
        EXPECT_NE(dumped.gift.find(escaped), std::string::npos) << escaped;
    // The second build gets nothing but the dumped text, without the fixture or the filler, so
    // whatever dump left out would show as an error or as a difference in the bytes.
    const auto second = banktool::build({{"dumped.gift", dumped.gift}});
    ASSERT_EQ(messages(second.errors), std::vector<std::string>{});
    // The banks are compared and not the GIFT texts, which may differ: dump writes longer category
    // names than the sources have. Both outputs have to match, since the lines and the index that
    // points into them are written separately.
    EXPECT_EQ(banktool::dat_bytes(second.bank), banktool::dat_bytes(first.bank));
    EXPECT_EQ(banktool::ind_bytes(second.bank), banktool::ind_bytes(first.bank));
}

// Like the table of the GIFT subset tests, with a name added. The name labels a failure, and its
// beginning also picks out the case whose file is put together differently.
struct Mistake {
    const char* name;
    char section;
    std::string text;  // starts on line 3 of t.gift
    // The full list, so an error that merely follows from the mistake fails the case.
    std::vector<std::string> errors;
    // Questions whose separating blank line is missing still count, hence 2 there; 0 stands where
    // the text is nothing but a $ line and filler has to supply the whole section.
    int questions = 1;  // questions the text holds, counted by its section
};

// Each mistake gets one message of its own, and the errors that would only follow from it are
// not listed.
TEST(Mistakes, GetAMessageOfTheirOwn) {
    const Mistake cases[] = {
        {"a misspelt $CATEGORY, read as meant",
         'B',
         "$CATEGROY: B",
         {"t.gift:3:1: unknown line '$CATEGROY': did you mean $CATEGORY?"},
         0},
        {"in small letters", 'B', "$category: B", {"t.gift:3:1: unknown line '$category': did you mean $CATEGORY?"}, 0},
        {"misspelt, and no section after it: its questions left out unsaid",
         'B',
         "$CATEGROY: Q",
         {"t.gift:3:1: unknown line '$CATEGROY': did you mean $CATEGORY?"},
         0},
        {"another $ line",
         'B',
         "$QUESTION: 5\n\n::Q:: Stem {=a ~b ~c ~d}",
         {"t.gift:3:1: unknown line '$QUESTION': the only $ line is $CATEGORY: A, B or C"}},
        {"a category path whose last part is no section",
         'B',
         "$CATEGORY: $course$/top/English/Section B",
         {"t.gift:3:33: the category path '$course$/top/English/Section B' ends in 'Section B', which names no section: "
          "its last part must be A, B or C, alone or followed by ' - ' and a name"},
         0},
        {"no $CATEGORY before the questions: said once",
         'B',
         "::Q:: Stem {=a ~b ~c ~d}\n\n::Q:: Stem {=a ~b ~c ~d}",
         {"t.gift:1:1: a question before any $CATEGORY line (write $CATEGORY: A, B or C first)"},
         60},
        {"no blank line between two questions",
         'B',
         "::Q1:: Stem {=a ~b ~c ~d}\n::Q2:: Stem {=a ~b ~c ~d}",
         {"t.gift:4:1: a second question begins here: leave a blank line between two questions"},
         2},
        {"no blank line, and no title",
         'A',
         "Stem {=a ~b ~c ~d} end.\nNext {=a ~b ~c ~d}",
         {"t.gift:4:1: a second question begins here: leave a blank line between two questions"},
         2},
        {"no blank line, the text after the gap going on",
         'A',
         "Stem {=a ~b ~c ~d} end\nof it.\n::Q2:: Next {=a ~b ~c ~d}",
         {"t.gift:5:1: a second question begins here: leave a blank line between two questions"},
         2},
        {"bytes that are not UTF-8: one message",
         'B',
         "Stem \xFF\xFE {=a ~b \xFF ~c ~d}",
         {"t.gift:3:6: malformed UTF-8 (byte 0xFF), and 2 more bytes that are not UTF-8: save the file as UTF-8"}},
        {"two gaps",
         'A',
         "One ___ and two ___. {=a ~b ~c ~d}",
         {"t.gift:3:17: a second gap (a run of underscores): a question has one"}},
        {"[markdown] before an answer",
         'B',
         "Stem {=[markdown]a ~b ~c ~d}",
         {"t.gift:3:8: [markdown] text is not supported: write plain text (or [html])"}},
    };
    for (const Mistake& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = around(c.section, c.text, c.questions);
        // The file built by around begins with a $CATEGORY line, which this case must not have, so
        // its bytes are replaced. Two questions from the text and 58 of filler make the 60
        // declared. All of them lack a section, yet one message is expected, at 1:1 because the
        // text now starts the file. Calling rfind with position 0 tests how the name begins. The
        // case has to belong to section B, whose file is files[1].
        if (std::string(c.name).rfind("no $CATEGORY", 0) == 0)
            files[1].bytes = c.text + "\n\n" + banktest::filler('B', 58);
        EXPECT_EQ(messages(banktool::build(files).errors), c.errors);
    }
}

// A file in Windows-1255 is named as such, once; with --encoding windows-1255 it is read.
TEST(Mistakes, AWindows1255FileIsNamed) {
    const std::string legacy = banktest::read_file(kFixtures + "/windows-1255.gift");
    auto files = around('B', "");
    // The fixture is a whole file with its own $CATEGORY line and one question. The added newline
    // makes the blank line that separates it from the 59 questions of filler.
    files[1] = {"t.gift", legacy + "\n" + banktest::filler('B', 59)};
    // Column 9 is the first Hebrew byte: "::Q31:: " before it takes 8 columns and is plain ASCII,
    // which reads the same in both encodings.
    EXPECT_EQ(
        messages(banktool::build(files).errors),
        std::vector<std::string>{"t.gift:3:9: the file is not UTF-8: it looks like Windows-1255 (legacy Hebrew); use "
                                 "--encoding windows-1255, or save it as UTF-8"});
    // The conversion is also tested alone, on the fixture without the filler, so the whole result
    // can be compared.
    std::string utf8;
    ASSERT_TRUE(banktool::windows_1255_to_utf8(legacy, utf8));
    EXPECT_EQ(utf8, "$CATEGORY: B\n\n::Q31:: שלום עולם {=כן ~לא ~one ~two}\n");

    const std::string dir = fixture::temp_dir();
    // Binary mode keeps the bytes as they are, with no change of line ends, and no conversion
    // takes place on the way to the command.
    std::ofstream(dir + "/b.gift", std::ios::binary) << files[1].bytes;
    std::ofstream(dir + "/a.gift", std::ios::binary) << files[0].bytes;
    std::ofstream(dir + "/c.gift", std::ios::binary) << files[2].bytes;
    const std::vector<std::string> sources = {dir + "/a.gift", dir + "/b.gift", dir + "/c.gift"};
    // Runs build on the same three sources with different options at the end, so the runs below
    // differ in nothing but those options.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), sources.begin(), sources.end());
        args.insert(args.end(), tail.begin(), tail.end());
        return banktest::run(args);
    };
    // Without the option the command fails as the library did above. The next run writes to the
    // same folder and must succeed.
    EXPECT_EQ(with({"-o", dir + "/out"}).code, 1);
    const banktest::Ran r = with({"-o", dir + "/out", "--encoding", "windows-1255"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the first 60 characters are compared, which ends inside the word "windows"; the
    // expected literal must be exactly that long.
    EXPECT_EQ(with({"-o", dir + "/out", "--encoding", "latin-1"}).err.substr(0, 60),
              "lurmeta-bank: unknown encoding 'latin-1': give utf-8 or wind");
}

// Warnings: the build goes on, and says them; --strict makes them problems.
TEST(Mistakes, WarningsLetTheBuildGoOnUnlessStrict) {
    const std::string dir = fixture::temp_dir();
    auto files = around('A', "::Q1:: Explained {=a#why ~b ~c ~d} end.\n\n::Q95:: Not explained {=a ~b ~c ~d} end.", 2);
    // The library reports no errors here, so the failure under --strict further down can come from
    // warnings alone.
    EXPECT_EQ(messages(banktool::build(files).errors), std::vector<std::string>{});
    std::vector<std::string> args = {"build"};
    for (const auto& f : files) {
        // The files keep the names that around gave them, so the warnings can be expected under
        // the name t.gift in the temporary folder.
        std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
        args.push_back(dir + "/" + f.name);
    }
    args.insert(args.end(), {"-o", dir + "/bank"});
    banktest::Ran r = banktest::run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "120 questions: A 30, B 60, C 30 -> " + dir + "/bank/\n");
    // The filler questions of the test's sources have no explanation either: the 29 warnings of
    // that kind are one line.
    const std::string t = dir + "/t.gift";
    // The title and the missing explanation are separate warnings at the same place. Of the 30
    // questions in section A one is explained, which leaves 29: the first is written out and the
    // other 28 are counted in brackets. The order of the two warnings is part of the comparison.
    EXPECT_EQ(r.err,
              t +
                  ":5:1: warning: the title says Q95, which is not in section A: this is question 2, after the one "
                  "before it\n" +
                  t +
                  ":5:1: warning: question 2 has no explanation: give feedback after # or #### (and 28 more like "
                  "it, not shown)\n");
    args.push_back("--strict");
    // The first run wrote a bank here. It has to go before the strict run, or the last check would
    // find the old folder and could not tell whether a new one was written.
    fs::remove_all(dir + "/bank");
    r = banktest::run(args);
    EXPECT_EQ(r.code, 1);
    // Searched for and not compared in full, so the number of problems in front of these words is
    // left open.
    EXPECT_NE(r.err.find("problems; no bank written"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/bank"));
}

// check and show take sources as well as a bank; show previews a file of one section.
TEST(Mistakes, CheckAndShowTakeSources) {
    const std::string dir = fixture::temp_dir();
    std::ofstream(dir + "/c.gift") << "$CATEGORY: C\n\n::Q91:: The MARKED word {~a ~b =chosen ~d}\n";
    // The = mark stands on the third answer, so the preview must say that C is right.
    banktest::Ran r = banktest::run({"show", dir + "/c.gift", "91"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("The MARKED word"), std::string::npos);
    EXPECT_NE(r.out.find("answered C (right)"), std::string::npos);
    // A question that the sources do not hold gives exit code 2, while faults in the sources
    // themselves give 1. A range of one question is still written with both ends, "91 to 91".
    r = banktest::run({"show", dir + "/c.gift", "92"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lurmeta-bank: question 92 is not in the sources, which hold questions 91 to 91\n");

    EXPECT_EQ(banktest::run({"check", dir + "/c.gift"}).code, 0);  // the others from the shipped bank
    // The same file that passed above fails now, because nothing fills the other sections or the
    // rest of C.
    r = banktest::run({"check", dir + "/c.gift", "--no-base"});
    EXPECT_EQ(r.code, 1);
    // The check reports on standard output. Sections A and B appear in no file, so the tool's name
    // leads their lines; section C is begun in c.gift, so that file is named.
    EXPECT_EQ(r.out, "lurmeta-bank: section A has none of its 30 questions (1 to 30)\n"
                     "lurmeta-bank: section B has none of its 60 questions (31 to 90)\n" +
                         dir + "/c.gift: section C has 1 of its 30 questions (91 to 120)\n");
    // A new argument list, so the sources checked here have to make a complete bank by themselves
    // or with what the command adds.
    std::vector<std::string> args = {"check"};
    for (const auto& f : banktest::shipped_sources()) {
        std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
        args.push_back(dir + "/" + f.name);
    }
    // Under --strict a warning counts as a problem, so exit code 0 with nothing printed means that
    // the shipped sources do not give even a warning.
    args.push_back("--strict");
    r = banktest::run(args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

}  // namespace
