// `build`: the bytes it writes, the round trip through `dump`, sections over several files, and
// the sources it refuses because the screen would show them wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/compile.h"
#include "tools/dump.h"

namespace {

using banktest::around;
using banktest::messages;
using banktool::Bank;

// A whole bank of mixed text: Hebrew, English, digits, times, brackets, marks, paragraphs and
// feedback that wraps, so that a round trip meets every case of the line compiler.
std::vector<banktool::SourceFile> mixed_sources() {
    const std::vector<std::string> texts = {
        "המחיר 5.50 ש״ח, או 3-4 דולר (בערך).",
        "10 people אנשים",
        "בשעה 10:30 am נפגשים",
        "\u200Eשלום means hello",
        "\u200FThe end",
        "ציון 100% (A+) בבחינה",
        "Bagrut היא בחינה.",
        "Plain English with (brackets) and 12:45.",
    };
    const std::string long_hebrew =
        "זו הסבר ארוך מאוד שעובר יותר משורה אחת על המסך, כדי לבדוק שהשורות נשברות בין מילים ושכל שורה "
        "מיושרת לימין בפני עצמה, גם כשיש בה English words ומספרים כמו 1948.";
    auto pick = [&](int i) { return texts[static_cast<std::size_t>(i) % texts.size()]; };
    auto escaped = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (std::string_view("~=#{}\\").find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
        return out;
    };

    std::string a = "$CATEGORY: A\n\n", b = "$CATEGORY: B\n\n", c = "$CATEGORY: C\n\n";
    for (int i = 0; i < 30; ++i) {
        const std::string before = i % 5 == 0 ? "" : escaped(pick(i)) + " ";
        a += "::Q" + std::to_string(i + 1) + ":: " + before + "{\n";
        for (int k = 0; k < 4; ++k) {
            a += (k == i % 4 ? "=" : "~") + escaped(pick(i + k + 1));
            if (k != 3 || i % 2) a += "#" + escaped(k == 1 ? long_hebrew : pick(i + k + 2));
            if (k == 2 && i % 3 == 0) a += "\\nפסקה שנייה של ההסבר.";
            a += "\n";
        }
        if (i % 4 != 3) a += "####" + escaped(pick(i + 5)) + (i % 6 == 0 ? "\\n\\nאחרי שורה ריקה." : "") + "\n";
        a += "}" + std::string(i % 3 == 1 ? "" : " and the rest.") + "\n\n";
    }
    for (int i = 0; i < 60; ++i) {
        b += "::Q" + std::to_string(i + 31) + ":: " + escaped(pick(i)) +
             (i % 7 == 0 ? "\\n" + escaped(pick(i + 3)) : "") + " {\n";
        for (int k = 0; k < 4; ++k) b += (k == i % 4 ? "=" : "~") + escaped(pick(i + k)) + "\n";
        if (i % 3 == 0) b += "####" + escaped(i % 2 ? long_hebrew : pick(i + 5)) + "\n";
        b += "}\n\n";
    }
    for (int i = 0; i < 30; ++i) {
        c += "::Q" + std::to_string(i + 91) + ":: The word MARKED in " + escaped(pick(i)) + " {";
        for (int k = 0; k < 4; ++k) c += std::string(k == i % 4 ? " =" : " ~") + escaped(pick(i + 2 * k));
        if (i % 4 == 1) c += " ####" + escaped(pick(i + 1));
        c += "}\n\n";
    }
    return {{"a.gift", a}, {"b.gift", b}, {"c.gift", c}};
}

Bank built(const std::vector<banktool::SourceFile>& files) {
    // An expectation, not an assertion, as the function has to return a bank: a source with errors
    // is reported here and the test goes on with what build gave.
    auto result = banktool::build(files);
    EXPECT_EQ(messages(result.errors), std::vector<std::string>{});
    return result.bank;
}

TEST(Build, RoundTripsThroughDumpByteForByte) {
    for (const auto& [name, files] : {std::pair{"shipped", banktest::shipped_sources()}, {"mixed", mixed_sources()}}) {
        SCOPED_TRACE(name);
        // The first bank is dumped to a single file and built again. Comparing the encoded files
        // rather than the Bank values also covers what the encoding itself writes.
        const Bank first = built(files);
        const auto dumped = banktool::dump(first);
        EXPECT_EQ(dumped.notes, std::vector<std::string>{});
        const Bank second = built({{"dumped.gift", dumped.gift}});
        EXPECT_EQ(banktool::dat_bytes(second), banktool::dat_bytes(first));
        EXPECT_EQ(banktool::ind_bytes(second), banktool::ind_bytes(first));
        // and the source it gives is a fixed point
        EXPECT_EQ(banktool::dump(second).gift, dumped.gift);
    }
}

TEST(Build, DumpGivesBackTheShippedSourceText) {
    // The shipped sources are written as dump writes: the same questions, answers and feedback,
    // line for line, once the comments and the blank lines are set aside.
    auto strip = [](const std::string& text) {
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            // When no newline is left, end is npos: substr then takes the rest of the text, and
            // setting at to the size ends the loop. A last line without a newline gets one, so
            // both sides end alike.
            std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            // Category lines are dropped too, as the shipped side is joined from several files and
            // need not repeat its headers where the dump does.
            if (!line.empty() && line.rfind("//", 0) != 0 && line.rfind("$CATEGORY", 0) != 0) out += line + "\n";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    };
    std::string shipped;
    for (const auto& f : banktest::shipped_sources()) shipped += strip(f.bytes);
    EXPECT_EQ(strip(banktool::dump(built(banktest::shipped_sources())).gift), shipped);
}

TEST(Build, ASectionMaySpanSeveralFiles) {
    const auto whole = banktest::shipped_sources();
    const std::string& b = whole[1].bytes;
    const std::size_t cut = b.find("\n\n", b.size() / 2) + 2;
    const std::vector<banktool::SourceFile> split = {
        whole[0], {"b-1.gift", b.substr(0, cut)}, {"b-2.gift", "$CATEGORY: B\n\n" + b.substr(cut)}, whole[2]};
    EXPECT_EQ(built(split), built(whole));
    // A title Q<number> names the question wherever it stands; without titles the order of the
    // files within a section is the order of its questions.
    const std::vector<banktool::SourceFile> swapped = {whole[0], split[2], split[1], whole[2]};
    EXPECT_TRUE(built(swapped) == built(whole));
    std::vector<banktool::SourceFile> untitled = swapped;
    for (auto& f : untitled) f.bytes = std::regex_replace(f.bytes, std::regex("::Q[0-9]+::"), "");
    EXPECT_FALSE(built(untitled) == built(whole));
}

TEST(Build, WritesTheRecordsInQuestionOrder) {
    const Bank bank = built(banktest::shipped_sources());
    EXPECT_TRUE(built(banktest::shipped_sources()) == bank);  // the same source, the same bytes

    ASSERT_EQ(bank.index.size(), 121u);
    unsigned char zero[9] = {}, record0[9];
    drill::encode_txt1(bank.index[0], record0);
    EXPECT_EQ(std::memcmp(record0, zero, 9), 0);
    EXPECT_EQ(bank.lines[0].length, 0);

    int next = 1;  // every question's lines follow the previous question's, its explanation after them
    for (int n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        const auto& r = bank.index[static_cast<std::size_t>(n)];
        EXPECT_EQ(r.T1, next);
        EXPECT_GE(r.T2, r.T1 + 4);
        next = r.T2 + 1;
        if (n <= 30 || r.T4 >= r.T3) {  // section A always explains; B and C may
            EXPECT_EQ(r.T3, next);
            next = r.T4 + 1;
        } else {
            EXPECT_EQ(r.T3, 1);
            EXPECT_EQ(r.T4, 0);
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(next), bank.lines.size());
    for (const drill::TXT& t : bank.lines) {  // nothing after a line's length
        ASSERT_LE(t.length, 70);
        for (int k = t.length; k < 70; ++k) ASSERT_EQ(t.chars[k], 0);
    }
}

TEST(Build, RefusesTextThatWouldShowWrong) {
    const struct {
        char section;
        std::string text;
        std::vector<std::string> errors;
    } cases[] = {
        {'B',
         "שָלום {=a ~b ~c ~d}",
         {"t.gift:3:2: Hebrew point U+05B8 is not in code page 862 (write the word without points)"}},
        {'B', "Stem {=a ☃ ~b ~c ~d}", {"t.gift:3:10: character '☃' (U+2603) is not in code page 862"}},
        {'B',
         "Stem {=" + std::string(67, 'x') + " ~b ~c ~d}",
         {"t.gift:3:8: a word of 67 characters does not fit in a line of 66"}},
        {'A',
         "Stem {=a#" + std::string(63, 'x') + " ~b ~c ~d}",
         {"t.gift:3:10: a word of 63 characters does not fit in a line of 62"}},
        {'B',
         "One\\nTwo\\nThree\\nFour {=a ~b ~c ~d}",
         {"t.gift:3:1: question 31: the verdict row is 17; it must be at most 16, as the correct-answer line on "
          "row 17 must not overwrite the question (1 row too many)"}},
        {'A',
         "Stem {=a#x ~b#x ~c#x ~d#x ####1\\n2\\n3\\n4\\n5\\n6\\n7\\n8}",
         {"t.gift:3:1: question 1: the explanation ends on row 24; it must end by row 23 (1 row too many)"}},
        {'C',
         "Stem {=a ~b ~c ~d ####1\\n2\\n3\\n4\\n5\\n6}",
         {"t.gift:3:1: question 91: the explanation ends on row 24; it must end by row 23 (1 row too many)"}},
        {'B',
         "(A) stem {~a =b ~c ~d}",
         {"t.gift:3:1: question 31: 2 lines begin with (A) (lines 1 and 2): each starts the options again"}},
        {'A',
         "Stem {=a#x ~b ~c ~d ####(A) first}",
         {"t.gift:3:25: question 1: the explanation has 2 lines that begin with (A) (lines 1 and 2): each starts "
          "its option part again, after an empty row"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(messages(banktool::build(around(c.section, c.text)).errors), c.errors);
    }
}

TEST(Build, WritesNothingWhileAProblemRemains) {
    const std::string dir = fixture::temp_dir();
    const std::string source = dir + "/t.gift";
    std::ofstream(source) << "$CATEGORY: B\n\n::Q:: Stem {=a ~b ~c}\n";
    auto r = banktest::run({"build", source, "-o", dir + "/out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, source + ":3:12: expected four answers, found 3\n" + "lurmeta-bank: 1 problem; no bank written\n");
    // Without a base bank, the questions that the sources leave out are problems too.
    r = banktest::run({"build", source, "-o", dir + "/out", "--no-base"});
    EXPECT_EQ(r.err, source + ":3:12: expected four answers, found 3\n" +
                         "lurmeta-bank: section A has none of its 30 questions (1 to 30)\n" + source +
                         ": section B has 1 of its 60 questions (31 to 90)\n"
                         "lurmeta-bank: section C has none of its 30 questions (91 to 120)\n"
                         "lurmeta-bank: 4 problems; no bank written\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/xr.dat"));

    EXPECT_EQ(banktest::run({"build", dir + "/missing.gift", "-o", dir}).code, 2);
    EXPECT_EQ(banktest::run({"build", source}).code, 2);

    // A good bank: the directory is made, both files written.
    std::vector<std::string> args = {"build"};
    for (const auto& f : banktest::shipped_sources()) {
        std::ofstream(dir + "/" + f.name) << f.bytes;
        args.push_back(dir + "/" + f.name);
    }
    args.insert(args.end(), {"-o", dir + "/made/here"});
    r = banktest::run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(banktest::read_file(dir + "/made/here/xr.ind"), banktool::ind_bytes(built(banktest::shipped_sources())));
    EXPECT_EQ(banktest::run({"check", dir + "/made/here"}).code, 0);
}

// A file of nothing but bad bytes, or of far too many questions: its first problems by place and
// a count of the others, never one line per bad byte.
TEST(Build, NamesTheFirstProblemsOfAFileAndCountsTheRest) {
    const std::size_t shown = banktool::Diagnostics::kShown;
    const std::string section_b = "$CATEGORY: B\n\n" + banktest::filler('B', 60);  // lines 1 to 122
    const struct {
        const char* name;
        std::string text;      // section B, and then the attack from line 123
        std::size_t problems;  // of t.gift
        std::string first;     // its first problem
    } cases[] = {
        {"200,000 control characters", section_b + std::string(200000, '\x01'), 200000,
         "t.gift:123:1: control character U+0001 in the source"},
        {"2,000 questions more", section_b + banktest::filler('B', 2000), 2000,
         "t.gift:123:1: section B already has its 60 questions (31 to 90)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<banktool::SourceFile> files = {
            {"a.gift", "$CATEGORY: A\n\n" + banktest::filler('A', 30)},
            {"t.gift", c.text},
            {"c.gift", "$CATEGORY: C\n\n" + banktest::filler('C', 30)},
        };
        const auto result = banktool::build(files);
        const auto lines = messages(result.errors);
        ASSERT_EQ(lines.size(), shown + 1);
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), "t.gift: " + std::to_string(c.problems - shown) + " more problems, not shown");
        EXPECT_EQ(result.problems, c.problems);
    }

    // The first by place, whatever the order they are found in: bytes are read before questions.
    std::string late_bytes = "$CATEGORY: A\n\n::Q:: Stem {=a ~b ~c}\n\n// bad bytes below\n";
    for (int i = 0; i < 30; ++i) late_bytes += "\x01\n";
    const auto result = banktool::build({{"t.gift", late_bytes}});
    const auto lines = messages(result.errors);
    ASSERT_GE(lines.size(), shown + 1);
    EXPECT_EQ(lines[0], "t.gift:3:12: expected four answers, found 3");
    EXPECT_EQ(lines[1], "t.gift:6:1: control character U+0001 in the source");
    EXPECT_EQ(lines[shown - 1],
              "t.gift:" + std::to_string(6 + shown - 2) + ":1: control character U+0001 in the source");
    EXPECT_EQ(lines[shown], "t.gift: 11 more problems, not shown");
}

// A source that is a directory used to end the program by an uncaught exception.
TEST(Build, ASourceThatIsADirectoryIsNamed) {
    const std::string dir = fixture::temp_dir();
    const banktest::Ran r = banktest::run({"build", dir, "-o", dir + "/out"});
    // The same code as for a source that does not exist: the run fails on reading, before there is
    // any text to find problems in.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lurmeta-bank: " + dir + ": cannot be read: it is a directory\n");
}

}  // namespace
