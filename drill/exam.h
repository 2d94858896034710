// The exam: an exam number from 1 to 15, its eight fixed questions with scoring, and the grade.
#pragma once

#include <cstdint>
#include <vector>

namespace drill {

void EXAM();    // the whole exam (menu key 4)
void EXAMQ();   // one exam question: screen, judging and scoring, reveal, continue prompt
void RESULT();  // the result screen: the exam number and the grade

// The eight questions of exam n (1 to 15), in the order it asks them (for the bank tool's listing).
std::vector<int16_t> exam_questions(int n);

}  // namespace drill
