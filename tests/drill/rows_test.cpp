// The rows of a question and its reveal, as the question screen, the reveal and the checker use
// them: each form's first row, the empty rows before "(A)", the verdict row, the explanation below
// the verdict (section A) or below the correct-answer line (B and C).
#include <gtest/gtest.h>

#include "drill/rows.h"

namespace {

TEST(Rows, EachFormPlacesItsLinesItsVerdictAndItsExplanation) {
    struct Case {
        char form;
        std::vector<std::string> lines, explanation;
        std::vector<int16_t> line_rows;
        int16_t verdict;
        std::vector<int16_t> explanation_rows;
    };
    const Case cases[] = {
        {'A', {"stem", "(A) one", "(B) two"}, {"why", "(A) one", "(B) two COR"}, {4, 5, 6}, 8, {10, 12, 13}},
        {'B', {"first", "second", "(A) one", "(B) two"}, {"why"}, {5, 6, 9, 10}, 13, {19}},
        {'C', {"(A) one", "(b) not a tag", "(A) again"}, {}, {7, 8, 11}, 14, {}},
        {'A', {}, {}, {}, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.form) + " with " + std::to_string(c.lines.size()) + " lines");
        const drill::QuestionRows rows = drill::lay_out_rows(c.form, c.lines, c.explanation);
        EXPECT_EQ(rows.lines, c.line_rows);
        EXPECT_EQ(rows.verdict, c.verdict);
        EXPECT_EQ(rows.explanation, c.explanation_rows);
    }
}

}  // namespace
