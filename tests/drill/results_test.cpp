// The summary of a record of results: shares right per section, in all and over the last runs,
// the exams' best and last grades, the questions most often missed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "drill/results.h"
#include "tests/support/fixture_bank.h"

namespace {

std::string summary(const std::string& tsv) {
    const std::string path = fixture::temp_dir() + "/results.tsv";
    std::ofstream(path) << tsv;
    return drill::print_results(path);
}

TEST(Results, TheSummaryGivesTheFiguresTheRecordHolds) {
    setenv("LANG", "en_GB.UTF-8", 1);
    std::string tsv = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\n";
    // Seven runs on one bank: section A's first run all wrong, the next six all right.
    for (int run = 1; run <= 7; ++run)
        for (int q = 1; q <= 2; ++q)
            tsv += "2026-12-01T10:00:00Z\tr" + std::to_string(run) + "\tabc123abc123\tA\t" + std::to_string(q) + "\t" +
                   (run == 1 ? "wrong" : "right") + "\t\n";
    tsv += "2026-12-01T10:00:00Z\tr7\tabc123abc123\tB\t45\twrong\t\n";
    tsv += "2026-12-02T10:00:00Z\tr7\tabc123abc123\texam 3\t\t\t75\n";
    tsv += "2026-12-03T10:00:00Z\tr7\tabc123abc123\texam 3\t\t\t62\n";
    // Keys that are no option's letter: counted apart, never as a mistake.
    tsv += "2026-12-03T10:00:00Z\tr7\tabc123abc123\tC\t91\tunanswered\t\tmy bank\n";
    tsv += "2026-12-03T10:00:00Z\tr7\tabc123abc123\texam 3\t92\tunanswered\t\tmy bank\n";
    tsv += "2026-12-03T10:00:00Z\tr7\tabc123abc123\texam 3\t33\twrong\t\tmy bank\n";  // an exam's mistake
    tsv += "2026-12-03T10:00:00Z\tr7\tabc123abc";  // cut short by a kill: passed over
    const std::string s = summary(tsv);
    EXPECT_NE(s.find("Bank my bank (abc123abc123)"), std::string::npos) << s;
    EXPECT_NE(s.find("  A       86% (12 of 14)    ############..   100% (10 of 10)   ##############"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("  B       0% (0 of 1)"), std::string::npos) << s;
    EXPECT_NE(s.find("  C         -"), std::string::npos) << s;
    EXPECT_NE(s.find("not counted: A 0, B 0, C 1"), std::string::npos) << s;
    EXPECT_NE(s.find("     3      2    75    62  2026-12-03"), std::string::npos) << "exam, taken, best, last\n" << s;
    EXPECT_NE(s.find("     1  missed 1 of 7"), std::string::npos) << s;
    EXPECT_NE(s.find("    33  missed 1 of 1"), std::string::npos) << s;
    EXPECT_NE(s.find("    45  missed 1 of 1"), std::string::npos) << s;
    EXPECT_EQ(s.find("    91  missed"), std::string::npos) << s;
    EXPECT_EQ(s.find("    92  missed"), std::string::npos) << s;
}

// Hebrew unless the locale is an English one, and every line within 80 columns.
TEST(Results, TheSummaryIsInHebrewUnlessTheLocaleIsEnglish) {
    const std::string tsv = "2026-12-01T10:00:00Z\tr1\tabc123abc123\tB\t90\twrong\t\t" + std::string(60, 'b') + "\n" +
                            "2026-12-01T10:00:00Z\tr1\tabc123abc123\texam 15\t\t\t100\n";
    const struct {
        const char* lc_all;
        const char* lang;
        const char* says;
    } cases[] = {
        {nullptr, nullptr, "תרגול: חלק התשובות הנכונות"},
        {nullptr, "C.UTF-8", "תרגול: חלק התשובות הנכונות"},
        {nullptr, "he_IL.UTF-8", "תרגול: חלק התשובות הנכונות"},
        {nullptr, "en_US.UTF-8", "Practice: the share answered right"},
        {"he_IL.UTF-8", "en_US.UTF-8", "תרגול: חלק התשובות הנכונות"},
        {"en_GB.UTF-8", "he_IL.UTF-8", "Practice: the share answered right"},
    };
    for (const auto& c : cases) {
        c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        unsetenv("LC_MESSAGES");
        const std::string s = summary(tsv);
        EXPECT_NE(s.find(c.says), std::string::npos) << (c.lang ? c.lang : "no LANG") << "\n" << s;
        for (std::size_t at = 0, end; (end = s.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = s.substr(at, end - at);
            const auto columns = std::count_if(line.begin(), line.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
            EXPECT_LE(columns, 80) << line;
        }
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");
}

TEST(Results, AnEmptyOrMissingRecordSaysNothingIsRecordedYet) {
    setenv("LANG", "en_GB.UTF-8", 1);
    EXPECT_EQ(summary("").substr(0, 25), "Nothing is recorded yet (");
    EXPECT_EQ(drill::print_results(fixture::temp_dir() + "/none/results.tsv").substr(0, 25),
              "Nothing is recorded yet (");
}

// What is not a record is said to be so, at once: nothing at the path waits, nothing is read
// without end.
TEST(Results, ARecordThatIsNotARegularFileIsSaidToBeSo) {
    setenv("LANG", "en_GB.UTF-8", 1);
    const std::string dir = fixture::temp_dir();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0700), 0);
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"fifo", "/fifo: is not a regular file.\n"},
        {"zero", "/zero: is not a regular file.\n"},
        {"dir", "/dir: is a directory.\n"},
    };
    for (const auto& c : cases) {
        const std::string s = drill::print_results(dir + "/" + c.name);
        EXPECT_EQ(s, "The record of results cannot be read: " + dir + c.says) << c.name;
    }
}

// Lines outside the record's form or ranges are counted, not shown; a line cut short and then
// followed by others (a full disk, a kill) is one of them, and the lines after it count.
TEST(Results, LinesOutsideTheRecordsFormArePassedOverAndCounted) {
    setenv("LANG", "en_GB.UTF-8", 1);
    const std::string good = "2026-12-01T10:00:00Z\tr1\tabc123abc123\t";
    const std::string s = summary(std::string("# time\trun\tbank\tpart\tquestion\tresult\tgrade\tbankname\n") + good +
                                  "A\t3\twrong\t\n" + good + "A\t65537\twrong\t\n" +  // no such question
                                  good + "A\t40\twrong\t\n" +                         // not a question of section A
                                  good + "D\t3\twrong\t\n" +                          // no such section
                                  good + "A\t3\tmaybe\t\n" +                          // no such result
                                  good + "A\t 3\twrong\t\n" +                         // not a number as written
                                  good + "exam 1215752191\t\t\t150\n" +               // no such exam, no such grade
                                  good + "exam 3\t\t\t150\n" +                        // a grade above 100
                                  good + "exam 3\t\t\t-1\n" + good + "review\t121\twrong\t\n" +
                                  "2026-12-01T10:00:00Z\tr1\tABC\x1b]0;\tA\t3\twrong\t\n" +  // not a bank's hash
                                  "yesterday\tr1\tabc123abc123\tA\t3\twrong\t\n" + good + "A\t3\twro" + good +
                                  "A\t3\twrong\t\n" +  // a cut line, glued
                                  good + "exam 3\t\t\t75\n" + good + "A\t3\tright\t\n" + good +
                                  "exam 3\t33\twrong\t\n" + good + "review\t100\tunanswered\t\tmine\n");
    EXPECT_NE(s.find("(12 lines outside the record's form, passed over)"), std::string::npos) << s;
    EXPECT_NE(s.find("  A       50% (1 of 2)"), std::string::npos) << s;
    EXPECT_NE(s.find("     3      1    75    75"), std::string::npos) << s;
    EXPECT_NE(s.find("    33  missed 1 of 1"), std::string::npos) << s;
    EXPECT_EQ(s.find("65537"), std::string::npos) << s;
    EXPECT_EQ(s.find("150"), std::string::npos) << s;
}

// Past ten banks, the banks used longest ago are counted in one line; a long record is read
// from its end only.
TEST(Results, TheSummaryIsBoundedWhateverTheRecordHolds) {
    setenv("LANG", "en_GB.UTF-8", 1);
    std::string tsv;
    for (int b = 0; b < 50; ++b) {
        char bank[13];
        std::snprintf(bank, sizeof bank, "%012x", b);
        tsv += "2026-12-01T10:00:00Z\tr" + std::to_string(b) + "\t" + bank + "\tC\t91\twrong\t\n";
    }
    std::string s = summary(tsv);
    EXPECT_NE(s.find("\n40 more banks, used longer ago, are not shown.\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Bank 000000000031"), std::string::npos) << "the last bank used is shown";
    EXPECT_NE(s.find("Bank 000000000028"), std::string::npos) << "and the tenth from the end";
    EXPECT_EQ(s.find("Bank 000000000027"), std::string::npos) << "but not the eleventh";

    const std::string path = fixture::temp_dir() + "/long.tsv";
    {
        std::ofstream out(path);
        out << "2026-12-01T10:00:00Z\tr1\tabc123abc123\tA\t1\tright\t\n";  // at the start: not read
        out.seekp(32 << 20);  // a hole of zeros, the size of years of drill
        out << "\n2026-12-01T10:00:00Z\tr2\tabc123abc123\tA\t2\twrong\t\n";
    }
    s = drill::print_results(path);
    EXPECT_NE(s.find("(only the record's last 16 MiB are read)"), std::string::npos) << s;
    EXPECT_NE(s.find("  A       0% (0 of 1)"), std::string::npos) << s;
}

// Without a state directory or a home there is nowhere to keep the record: never the directory
// the program was started in.
TEST(Results, NoStateDirectoryAndNoHomeMeansNoRecord) {
    setenv("LANG", "en_GB.UTF-8", 1);
    const char* saved = std::getenv("HOME");
    const std::string home = saved ? saved : "";
    unsetenv("XDG_STATE_HOME");
    for (const char* h : {static_cast<const char*>(nullptr), "", "relative"}) {
        if (h)
            setenv("HOME", h, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(drill::results_path(), "") << (h ? h : "HOME unset");
        EXPECT_EQ(drill::print_results(drill::results_path()),
                  "The record of results cannot be read: neither XDG_STATE_HOME nor HOME names a directory to keep it "
                  "in.\n");
    }
    if (saved) setenv("HOME", home.c_str(), 1);
}

TEST(Results, ThePathFollowsTheStateDirectory) {
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(drill::results_path(), "/state/lurmeta/results.tsv");
    setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    setenv("HOME", "/home/dana", 1);
    EXPECT_EQ(drill::results_path(), "/home/dana/.local/state/lurmeta/results.tsv");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(drill::results_path(), "/home/dana/.local/state/lurmeta/results.tsv");
}

}  // namespace
