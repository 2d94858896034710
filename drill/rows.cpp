// The rows of a question and of its reveal.
#include "drill/rows.h"

#include "drill/question.h"
#include "drill/reveal.h"

namespace drill {
namespace {

// Turns the lines of a question and of its explanation into screen rows, with one walk down the
// listing serving both. The question goes first, since in form 'A' its verdict row places the
// explanation. Other forms start from a fixed row instead.
ListedRows list(int16_t first_row, int16_t rows_before_a, const std::vector<std::string>& lines) {
    ListedRows out;
    int16_t row = first_row;
    for (const std::string& line : lines) {
        // The shift stays in row, so later lines move down too: below top 10, an untagged
        // explanation line and then an "(A)" line get rows 12 and 14, and next is 15.
        row = line_row(row, rows_before_a, line);
        out.rows.push_back(row);
        ++row;
    }
    out.next = row;
    return out;
}

}  // namespace

int16_t line_row(int16_t row, int16_t rows_before_a, std::string_view line) {
    return tagged(line, "(A)") ? static_cast<int16_t>(row + rows_before_a) : row;
}

ListedRows question_rows(char form, const std::vector<std::string>& lines) {
    const Form& f = form_of(form);
    ListedRows out = list(f.first_row, f.rows_before_a, lines);
    out.next = static_cast<int16_t>(out.next + f.rows_after_list);
    return out;
}

ListedRows explanation_rows(int16_t top, const std::vector<std::string>& lines) {
    return list(static_cast<int16_t>(top + kExplanationBelowVerdict), kRowsBeforeExplanationA, lines);
}

QuestionRows lay_out_rows(char form, const std::vector<std::string>& lines,
                          const std::vector<std::string>& explanation) {
    ListedRows question = question_rows(form, lines);
    const int16_t top = form == 'A' ? question.next : kAnswerLineRow;
    // The move empties only the vector, so question.next can still be read after it.
    return {std::move(question.rows), question.next, explanation_rows(top, explanation).rows};
}

}  // namespace drill
