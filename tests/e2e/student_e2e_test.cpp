// lurmeta end to end, as a student meets it: answers typed on the Hebrew layout, and the record
// of results that practice and exams leave behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/steps.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kGood[] = "הפי ";
constexpr char kWrong[] = "יוגש";

std::string screen(const PtyTerminal& t) {
    std::string s;
    for (int row = 1; row <= 25; ++row) s += t.text(row) + "\n";
    return s;
}

std::vector<std::vector<std::string>> records(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        out.push_back(fields);
    }
    return out;
}

// The plain bank's right letters run a, b, c, d; on the Hebrew layout those keys type ש, נ, ב, ג.
TEST(StudentE2e, HebrewLayoutLettersAnswerAsTheirKeys) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    t.type("1\r");
    const char* keys[] = {"ש", "נ", "ב", "ג"};
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(at_question(t, n));
        t.type(keys[n - 1]);
        ASSERT_TRUE(t.wait_for("the verdict of question " + std::to_string(n), [&] {
            for (int row = 4; row <= 23; ++row)
                if (t.text(row, 45, 4) == kGood || t.text(row, 45, 4) == kWrong) return true;
            return false;
        }));
        bool good = false;
        for (int row = 4; row <= 23; ++row) good |= t.text(row, 45, 4) == kGood;
        EXPECT_TRUE(good) << keys[n - 1] << " answers question " << n;
        if (n < 4) t.type("\r");
    }
    t.type("\x1b");  // Esc at the continue prompt of question 4
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
}

// A terminal that speaks the kitty keyboard protocol says where a key stands in the base layout:
// every letter key then answers as its Latin letter, whatever the layout types on it.
TEST(StudentE2e, TheBaseLayoutLetterAnswersOnATerminalThatSaysIt) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.kitty_keyboard = true;
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    ASSERT_TRUE(
        t.wait_for("the protocol asked for", [&] { return t.output().find("\x1b[>13u") != std::string::npos; }));
    t.type("1\x1b[13u");  // Enter, in the protocol's form
    // Question 1's right letter is A; question 2's is B. On the place of A a Russian layout types
    // ф (U+0444), which no Hebrew layout table knows; on the place of C a Hebrew one types ב.
    const struct {
        int question;
        const char* key;
        bool right;
    } answers[] = {{1, "\x1b[1092::97u", true}, {2, "\x1b[1489::99u", false}};
    for (const auto& a : answers) {
        ASSERT_TRUE(at_question(t, a.question));
        t.type(a.key);
        ASSERT_TRUE(t.wait_for("the verdict", [&] { return t.shows(kGood) || t.shows(kWrong); }));
        EXPECT_EQ(t.shows(kGood), a.right) << "question " << a.question;
        t.type(a.question == 1 ? "\x1b[13u" : "\x1b[27u");
    }
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b[27u");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
}

// A practice run and an exam leave their lines in the record, and --results reads them back.
TEST(StudentE2e, PracticeAndAnExamAreRecordedAndSummed) {
    TempDir dir, state;
    fixture::plain_bank().write(dir.path);
    Options o = in_dir(dir.path);
    o.state_home = state.path;
    {
        PtyTerminal t(LURMETA_BIN, o);
        ASSERT_TRUE(at_menu(t));
        t.type("2\r");  // section B: question 31 right (its letter is c), 32 wrong, then Esc
        ASSERT_TRUE(at_question(t, 31));
        t.type("c\r");
        ASSERT_TRUE(at_question(t, 32));
        t.type("a\x1b");
        ASSERT_TRUE(wait_screen(t, "menu"));
        t.type("4");  // exam 1, every answer right
        t.type("1\r");
        const char right[] = "abcdabcd";  // questions 1, 2, 31 to 34, 91, 92
        const int questions[] = {1, 2, 31, 32, 33, 34, 91, 92};
        for (int k = 0; k < 8; ++k) {
            ASSERT_TRUE(at_question(t, questions[k]));
            t.type(std::string(1, right[(questions[k] - 1) % 4]) + "\r");
        }
        ASSERT_TRUE(t.wait_for("the grade", [&] { return t.shows("100 ךנויצ"); }));
        t.type("\r");
        ASSERT_TRUE(wait_screen(t, "menu"));
        t.type("\x1b");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(*t.ending(), Ending::code(0));
        EXPECT_EQ(t.errors(), "");
    }
    const auto lines = records(state.path + "/lurmeta/results.tsv");
    ASSERT_EQ(lines.size(), 11u);  // two practice answers, the exam's eight, and its grade
    const std::vector<std::vector<std::string>> want = {
        {"B", "31", "right", ""}, {"B", "32", "wrong", ""}, {"exam 1", "1", "right", ""}, {"exam 1", "", "", "100"}};
    const std::size_t at[] = {0, 1, 2, 10};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& line = lines[at[k]];
        ASSERT_GE(line.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(line.begin() + 3, line.begin() + 7), want[k]) << "line " << at[k] + 1;
        EXPECT_EQ(line[1], lines[0][1]) << "one run of the program";
        EXPECT_EQ(line[2].size(), 12u) << "the bank's short hash";
        EXPECT_EQ(line[7], fs::path(dir.path).filename().string()) << "the bank's folder";
    }

    // --results, in a pipe, from the bank's directory: the figures of that run.
    const std::string command =
        "cd '" + dir.path + "' && LANG=en_GB.UTF-8 XDG_STATE_HOME='" + state.path + "' " + LURMETA_BIN + " --results";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0);
    }
    EXPECT_NE(out.find(fs::path(dir.path).filename().string() + " (" + lines[0][2] + "), the bank in use"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  B       50% (1 of 2)"), std::string::npos) << out;
    EXPECT_NE(out.find("     1      1   100   100"), std::string::npos) << out;
    EXPECT_NE(out.find("    32  missed 1 of 2  Question 32"), std::string::npos) << "in practice and in the exam\n"
                                                                                 << out;
    EXPECT_NE(out.find("Review (lurmeta --review): 0 due now, 1 later"), std::string::npos) << out;
}

// lurmeta --review after a recorded session: the question missed, in its section's form, then
// the summary, and the program ends; its answer goes into the record. A stray key is not asked.
TEST(StudentE2e, TheReviewAsksWhatWasMissedAndEnds) {
    TempDir dir, state;
    fixture::plain_bank().write(dir.path);
    Options session = in_dir(dir.path);
    session.state_home = state.path;
    {
        PtyTerminal t(LURMETA_BIN, session);
        ASSERT_TRUE(at_menu(t));
        t.type("1\r");
        ASSERT_TRUE(at_question(t, 1));
        t.type("x\x1b");  // no option's letter
        ASSERT_TRUE(wait_screen(t, "menu"));
        t.type("\x1b");
        ASSERT_TRUE(t.wait_exit());
    }
    const std::string path = state.path + "/lurmeta/results.tsv";
    const auto first = records(path);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].at(5), "unanswered");
    // And question 45 (section B, its letter a) missed long ago, in the same bank.
    std::ofstream(path, std::ios::app) << "2026-01-01T10:00:00Z\tr0\t" << first[0][2] << "\tB\t45\twrong\t\t\n";
    const std::string hash = first[0][2];

    Options o = in_dir(dir.path);
    o.state_home = state.path;
    o.args = {"--review"};
    PtyTerminal t(LURMETA_BIN, o);
    auto shows40 = [&](const std::string& text) {  // in 40 columns, each cell twice as wide
        for (int row = 1; row <= 25; ++row)
            if (t.text(row, 1, 40, 2).find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(t.wait_for("the review's title", [&] { return shows40("ת ו י ו ע ט   ל ו ג ר ת"); })) << screen(t);
    EXPECT_TRUE(shows40("1 םויה הרזחל תולאש")) << screen(t);
    t.type("\r");
    ASSERT_TRUE(at_question(t, 45));
    EXPECT_TRUE(t.shows(".רתויב המודה תועמשמה לעב טפשמה תא רחב")) << "section B's form\n" << screen(t);
    t.type("a");
    ASSERT_TRUE(t.wait_for("the verdict", [&] { return t.shows(kGood); }));
    t.type("\r");
    ASSERT_TRUE(t.wait_for("the summary", [&] { return t.shows("1 תונוכנ תובושת"); })) << screen(t);
    t.type("\r");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
    const auto lines = records(state.path + "/lurmeta/results.tsv");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines[2].begin() + 2, lines[2].begin() + 6),
              (std::vector<std::string>{hash, "review", "45", "right"}));
}

// A record that cannot be written leaves the drill as it was, and one line says so at the end.
TEST(StudentE2e, AnUnwritableRecordNeverStopsTheDrill) {
    TempDir dir, state;
    fixture::plain_bank().write(dir.path);
    std::ofstream(state.path + "/file") << "not a directory";
    Options o = in_dir(dir.path);
    o.state_home = state.path + "/file";
    PtyTerminal t(LURMETA_BIN, o);
    ASSERT_TRUE(at_menu(t));
    t.type("1\r");
    ASSERT_TRUE(at_question(t, 1));
    t.type("a\r");
    ASSERT_TRUE(at_question(t, 2));
    t.type("b\x1b");
    ASSERT_TRUE(wait_screen(t, "menu"));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_NE(
        t.errors().find("lurmeta: results not recorded: " + state.path + "/file/lurmeta/results.tsv: Not a directory"),
        std::string::npos)
        << t.errors();
}

// Records that cannot be written as they are: the drill goes on, an answer is never glued to a
// cut line, the file never holds part of a line, and one line at the end says what is true.
TEST(StudentE2e, ARecordThatCannotTakeALineIsSaidAtTheEndAndNeverCut) {
    constexpr char kHeader[] = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\n";
    const std::string cut = "2026-12-01T10:00:00Z\tr0\tabc123abc123\tA\t1\trig";
    const struct {
        const char* name;
        std::string before;                 // the record before the run, written as it is
        bool fifo = false;                  // a FIFO at the record's path
        rlim_t size_limit = RLIM_INFINITY;  // the file-size limit, from the record's size: 0 none
        bool no_home = false;               // neither XDG_STATE_HOME nor HOME
        std::string says;                   // on standard error at the end
        std::size_t lines;                  // whole result lines the record then holds
    } cases[] = {
        {"a FIFO nobody reads", "", true, RLIM_INFINITY, false, "/lurmeta/results.tsv: is not a regular file", 0},
        // Room for one line and a part of the next: that part is taken back.
        {"the file-size limit", kHeader, false, 100, false, "/lurmeta/results.tsv: File too large", 1},
        {"a line cut short by an earlier run", std::string(kHeader) + cut, false, RLIM_INFINITY, false, "", 2},
        {"neither XDG_STATE_HOME nor HOME", "", false, RLIM_INFINITY, true,
         "lurmeta: results not recorded: neither XDG_STATE_HOME nor HOME names a directory to keep it in\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, state;
        fixture::plain_bank().write(dir.path);
        const std::string path = state.path + "/lurmeta/results.tsv";
        fs::create_directory(state.path + "/lurmeta");
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (!c.before.empty())
            std::ofstream(path) << c.before;
        Options o = in_dir(dir.path);
        o.state_home = state.path;
        if (c.no_home)
            o.env = {{"XDG_STATE_HOME", std::nullopt}, {"HOME", std::nullopt}, {"LURMETA_RECORD", std::nullopt}};
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (c.size_limit != RLIM_INFINITY) {
            const rlimit limited{c.before.size() + c.size_limit, saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);  // the program inherits it
        }
        std::optional<PtyTerminal> t;
        t.emplace(LURMETA_BIN, o);
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(at_menu(*t));
        t->type("1\r");
        ASSERT_TRUE(at_question(*t, 1));
        t->type("a\r");
        ASSERT_TRUE(at_question(*t, 2));
        t->type("b\x1b");
        ASSERT_TRUE(wait_screen(*t, "menu"));
        t->type("\x1b");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(*t->ending(), Ending::code(0));
        EXPECT_TRUE(terminal_restored(*t));
        if (c.says.empty())
            EXPECT_EQ(t->errors(), "");
        else
            EXPECT_NE(t->errors().find(c.says), std::string::npos) << t->errors();
        if (c.fifo || c.no_home) {
            EXPECT_FALSE(fs::exists(dir.path + "/.local")) << "nothing recorded where the program was started";
            continue;
        }
        std::ifstream in(path);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "no part of a line is left:\n" << text;
        std::size_t whole = 0;
        for (const auto& fields : records(path)) whole += fields.size() >= 6 && fields[1] != "r0";
        EXPECT_EQ(whole, c.lines) << text;
    }
}

}  // namespace
}  // namespace e2e
