// A bank of a few questions: sources that hold only some questions, the rest from a base bank,
// and the exams listed with their questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/bankfiles.h"
#include "tools/compile.h"

namespace {

// The text of question n in the shipped sources, from its title to the blank line after it.
std::string shipped_question(const std::vector<banktool::SourceFile>& files, int n,
                             banktool::SourceFile** in = nullptr) {
    // The number is searched with both pairs of colons, so looking for question 1 cannot stop at
    // "::Q14::". When no file has the title, the result is empty and the caller's pointer stays as
    // it was, which is why the caller starts it at nullptr and tests it.
    for (const auto& f : files) {
        const std::size_t at = f.bytes.find("::Q" + std::to_string(n) + "::");
        if (at == std::string::npos) continue;
        // The caller edits the source through this pointer, so the vector passed in must not
        // itself be const. The pointer goes into that vector and lasts only while its elements
        // stay in place.
        if (in) *in = const_cast<banktool::SourceFile*>(&f);
        // The blank line itself is left out. For a last question with no blank line after it, find
        // gives npos and substr stops at the end of the file.
        return f.bytes.substr(at, f.bytes.find("\n\n", at) - at);
    }
    return "";
}

// Binary mode keeps each \n as the single byte given. The stream is a temporary that closes at the
// end of its statement, so the file is complete before its path is returned and handed to a
// command.
std::string write(const std::string& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
}

banktool::Bank read(const std::string& dir) {
    banktool::Bank bank;
    std::string error;
    // An ASSERT cannot stand in a function that returns a value, so a failed read is recorded here
    // and the test goes on with whatever the bank then holds.
    EXPECT_TRUE(banktool::read_bank(dir, bank, error)) << error;
    return bank;
}

// Only the first question has a number in its title. The second takes the number after it, 15, and
// the last takes the first number of section C, 91. Section B does not appear at all.
constexpr char kFew[] = "$CATEGORY: A\n\n"
                        "::Q14:: We stayed at home {~because of =because#why ~so ~unless} it was raining.\n\n"
                        "The next one, by its place {=a#why ~b ~c ~d} end.\n\n"
                        "$CATEGORY: C\n\n"
                        "The first of C, by its place {~a =b ~c ~d}\n";

// A file of three questions builds the bank that the whole shipped sources give with those three
// in their places, byte for byte; check and show take it the same way.
TEST(BaseBank, AFewQuestionsTakeTheirPlacesInTheShippedBank) {
    const std::string dir = fixture::temp_dir();
    const std::string few = write(dir, "few.gift", kFew);
    const banktest::Ran r = banktest::run({"build", few, "-o", dir + "/mine"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "120 questions: A 30, B 60, C 30 -> " + dir +
                         "/mine/ (14, 15, 91 from the sources, the other 117 from the shipped bank)\n");

    auto whole = banktest::shipped_sources();
    // The same three questions as in kFew, but each with its title written out, since here they
    // replace titled text inside the full sources.
    const std::string mine[] = {"::Q14:: We stayed at home {~because of =because#why ~so ~unless} it was raining.",
                                "::Q15:: The next one, by its place {=a#why ~b ~c ~d} end.",
                                "::Q91:: The first of C, by its place {~a =b ~c ~d}"};
    for (int i = 0; i < 3; ++i) {
        // Positions 0 and 1 give questions 14 and 15; position 2 gives 91.
        const int n = i == 2 ? 91 : 14 + i;
        banktool::SourceFile* file = nullptr;
        const std::string old = shipped_question(whole, n, &file);
        ASSERT_NE(file, nullptr);
        // Only the question's own text is exchanged. The blank line after it stays and still parts
        // it from the next question, and a new text of another length does no harm because each
        // pass searches afresh.
        file->bytes.replace(file->bytes.find(old), old.size(), mine[i]);
    }
    const banktool::BuildResult expected = banktool::build(whole);
    ASSERT_EQ(banktest::messages(expected.errors), std::vector<std::string>{});
    EXPECT_TRUE(read(dir + "/mine") == expected.bank);

    // The program itself finds the shipped bank of its build.
    const banktest::Ran real = banktest::run_program(LURMETA_BANK_BIN, {"build", few, "-o", dir + "/real"});
    EXPECT_EQ(real.code, 0) << real.err;
    EXPECT_TRUE(read(dir + "/real") == expected.bank);

    EXPECT_EQ(banktest::run({"check", few, "--strict"}).out, "");
    const banktest::Ran shown = banktest::run({"show", few, "14"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("We stayed at home __________ it was raining."), std::string::npos);
}

// The example that --help gives builds, clean, the shipped bank with its question in place.
TEST(BaseBank, TheHelpsExampleBuilds) {
    const std::string help = banktest::run({"--help"}).out;
    std::string example;
    // Takes the source out of the help text: from "For example" to the end of the help, lines
    // indented by four spaces lose that indent, empty lines are kept because they separate
    // questions, and other lines are dropped. An indented line added further down in the help
    // would therefore become part of the source too.
    for (std::size_t at = help.find("For example"); at != std::string::npos && at < help.size();) {
        const std::size_t end = help.find('\n', at);
        const std::string line = help.substr(at, end - at);
        if (line.rfind("    ", 0) == 0)
            example += line.substr(4) + "\n";
        else if (line.empty())
            example += "\n";
        // A last line without a newline sets the position to npos, which ends the loop.
        at = end == std::string::npos ? end : end + 1;
    }
    // Stops here with the help printed if its layout changed and the loop found no example.
    ASSERT_NE(example.find("::Q14::"), std::string::npos) << help;
    const std::string dir = fixture::temp_dir();
    const banktest::Ran r = banktest::run({"build", write(dir, "a.gift", example), "-o", dir + "/mine", "--strict"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("(14 from the sources, the other 119 from the shipped bank)"), std::string::npos) << r.out;
}

TEST(BaseBank, AnotherBaseOrNone) {
    const std::string dir = fixture::temp_dir();
    const std::string few = write(dir, "few.gift", kFew);
    const std::string plain = fixture::plain_bank_dir();
    banktest::Ran r = banktest::run({"build", few, "-o", dir + "/mine", "--base", plain});
    ASSERT_EQ(r.code, 0) << r.err;
    // Compares from the first parenthesis on; the counts and the output path before it are left
    // aside.
    EXPECT_EQ(r.out.substr(r.out.find('(')), "(14, 15, 91 from the sources, the other 117 from " + plain + ")\n");
    const banktool::Bank mine = read(dir + "/mine"), base = read(plain);
    // The numbers next to the replaced 14, 15 and 91, and both ends of the bank.
    for (int n : {1, 13, 16, 90, 92, 120}) {  // as the base has them
        SCOPED_TRACE(n);
        const auto& record = mine.index[static_cast<std::size_t>(n)];
        EXPECT_EQ(record.TA, base.index[static_cast<std::size_t>(n)].TA);
        // Compares the text of the line, not T1: T1 is a record number within its own bank, and
        // replaced questions with another number of lines shift the records after them.
        EXPECT_EQ(mine.lines[static_cast<std::size_t>(record.T1)].TX(), "Question " + std::to_string(n));
    }

    // Exit code 2 goes with a base that cannot be opened or options that are wrong, and 1 with
    // sources that leave problems. Without a base, kFew fills 2 of 30, 0 of 60 and 1 of 30 places,
    // one problem for each section.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--base", dir + "/none"},
         2,
         "lurmeta-bank: " + dir + "/none/xr.dat: cannot be opened: No such file or directory\n"},
        {{"--base"}, 2, "lurmeta-bank: --base needs a directory: a built bank\n"},
        {{"--base", plain, "--no-base"}, 2, "lurmeta-bank: --base and --no-base cannot be given together\n"},
        {{"--no-base"},
         1,
         few +
             ": section A has 2 of its 30 questions (1 to 30)\nlurmeta-bank: section B has none of its 60 questions "
             "(31 to 90)\n" +
             few + ": section C has 1 of its 30 questions (91 to 120)\nlurmeta-bank: 3 problems; no bank written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = {"build", few, "-o", dir + "/other"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = banktest::run(args);
        EXPECT_EQ(r.code, c.code);
        // Some errors are followed by the usage text. The cut keeps the newline before "usage:",
        // so the message still ends as a whole line; without usage text the full output is
        // compared.
        EXPECT_EQ(r.err.substr(
                      0, r.err.find("\nusage:") == std::string::npos ? std::string::npos : r.err.find("\nusage:") + 1),
                  c.err);
    }
}

// The title names the question; a number given twice is named at the second, with the first.
TEST(BaseBank, EachNumberOnce) {
    const auto result =
        banktool::build({{"t.gift", "$CATEGORY: B\n\n::Q40:: One {=a ~b ~c ~d}\n\n::Q39:: Two {=a ~b ~c ~d}\n\n"
                                    "Three, after 39 {=a ~b ~c ~d}\n"}},
                        nullptr);
    EXPECT_EQ(banktest::messages(result.errors)[0],
              "t.gift:7:1: question 40 is given twice: it is given first at t.gift:3:1");
    // Here the second 40 comes from a title, so the message also explains what such a title does.
    const auto titled =
        banktool::build({{"t.gift", "$CATEGORY: B\n\n::Q40:: One {=a ~b ~c ~d}\n\n::Q40:: Two {=a ~b ~c ~d}\n"}});
    EXPECT_EQ(
        banktest::messages(titled.errors)[0],
        "t.gift:5:1: question 40 is given twice: it is given first at t.gift:3:1 (a title Q<number> names the question)");
}

// The exams, each with its eight questions in the order asked and their first lines; questions
// that came from the base are marked.
TEST(BaseBank, ShowListsTheExams) {
    const std::string plain = fixture::plain_bank_dir();
    banktest::Ran r = banktest::run({"show", plain, "--exams"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Cuts after the first blank line, so that the whole of exam 1 is compared. Exam e takes
    // questions 2e-1 and 2e, four from 4e+27, and two from 2e+89; exam 15 thus starts its parts at
    // 29, 87 and 119.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n") + 2),
              "exam 1: questions 1, 2, 31 to 34, 91, 92\n"
              "    1  A  Question 1\n    2  A  Question 2\n   31  B  Question 31\n   32  B  Question 32\n"
              "   33  B  Question 33\n   34  B  Question 34\n   91  C  Question 91\n   92  C  Question 92\n\n");
    EXPECT_NE(r.out.find("exam 15: questions 29, 30, 87 to 90, 119, 120\n"), std::string::npos);

    const std::string dir = fixture::temp_dir();
    // Question 35 falls in exam 2, so that exam shows one question of the source among those from
    // the base.
    const std::string few = write(dir, "few.gift", "$CATEGORY: B\n\n::Q35:: Mine {=a ~b ~c ~d}\n");
    r = banktest::run({"show", few, "--exams", "--base", plain});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("exam 2: questions 3, 4, 35 to 38, 93, 94\n    3  A  (base) Question 3\n"), std::string::npos);
    EXPECT_NE(r.out.find("   35  B  Mine\n   36  B  (base) Question 36\n"), std::string::npos);
    EXPECT_EQ(banktest::run({"show", plain, "--exams", "--wrong"}).code, 2);

    // A bank whose index ends early is listed as far as it goes.
    auto short_index = fixture::plain_bank();
    // Leaves records 0 to 99. Question 100 is the first one gone, and exam 5 asks both 99 and 100,
    // so the cut falls inside an exam.
    short_index.index.resize(100);
    const std::string cut = fixture::temp_dir();
    short_index.write(cut);
    r = banktest::run({"show", cut, "--exams"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("   99  C  Question 99\n  100  C  (not in the bank)\n"), std::string::npos) << r.out;
}

}  // namespace
