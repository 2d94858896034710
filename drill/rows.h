// Where a question's lines and its reveal's explanation stand on the screen: the rules written
// once, for the question screen, the reveal and the bank tool's checker alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drill {

// Section A lists its explanation from two rows below the verdict row, sections B and C from two
// rows below the correct-answer line; one empty row before each explanation line tagged "(A)".
inline constexpr int16_t kExplanationBelowVerdict = 2;
inline constexpr int16_t kRowsBeforeExplanationA = 1;

// The row of the next line of a listing that has come to row: a line tagged "(A)" stands
// rows_before_a rows lower. The drill lists each line as it reads it, one at a time.
int16_t line_row(int16_t row, int16_t rows_before_a, std::string_view line);

// The rows of a listing, and the row below its last line.
struct ListedRows {
    std::vector<int16_t> rows;  // one per line
    int16_t next = 0;           // the row below the last line (with what the form leaves after it)
};

// A question's lines in form 'A', 'B' or 'C': from the form's first row, with the form's empty
// rows before each line tagged "(A)"; next is the verdict row.
ListedRows question_rows(char form, const std::vector<std::string>& lines);

// An explanation's lines listed below row top (the verdict row in section A, the correct-answer
// line in B and C); next is the row below the last one.
ListedRows explanation_rows(int16_t top, const std::vector<std::string>& lines);

// A whole question: its lines, its verdict row and the rows of its explanation (empty when the
// reveal shows none).
struct QuestionRows {
    std::vector<int16_t> lines;
    int16_t verdict = 0;
    std::vector<int16_t> explanation;
};
QuestionRows lay_out_rows(char form, const std::vector<std::string>& lines,
                          const std::vector<std::string>& explanation);

}  // namespace drill
