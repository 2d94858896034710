// One question on the screen: instruction line, badge, listing, the answer key and the verdict.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drill {

// Shows question I1 in the form of its section (A: 1-30, B: 31-90, C: 91-120) and judges the
// answer; leaves I3 (the verdict row), J and ST70 for the reveal.
void QUESTION();

// The form of question I1: 'A', 'B' or 'C'.
char FORM();

// How a form lays out its question: the instruction, the rows of the listing and the verdict row.
struct Form {
    std::string_view instruction;
    int16_t instruction_col;
    int16_t first_row;        // row of the first listed line
    int16_t rows_before_a;    // empty rows before each line that begins with "(A)"
    int16_t rows_after_list;  // empty rows between the last line and the verdict row
};
const Form& form_of(char form);  // of form 'A', 'B' or 'C'

// Folding to upper case changes only the letters a to z.
char upcase(char c);

// Whether a line begins with a tag: its first three characters compared exactly, as stored (a
// line of fewer than three characters carries none).
bool tagged(std::string_view line, std::string_view tag);

}  // namespace drill
