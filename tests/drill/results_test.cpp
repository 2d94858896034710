// The summary of a record of results: shares right per section, in all and over the last runs,
// the exams' best and last grades, the questions most often missed.
#include <gtest/gtest.h>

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
    EXPECT_NE(s.find("  A       86% (12 of 14)    ############..   100% (10 of 10)   ##############"), std::string::npos) << s;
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
    const std::string tsv = "2026-12-01T10:00:00Z\tr1\tabc123abc123\tB\t140\twrong\t\t" + std::string(60, 'b') + "\n" +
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
    EXPECT_EQ(drill::print_results(fixture::temp_dir() + "/none/results.tsv").substr(0, 25), "Nothing is recorded yet (");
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
