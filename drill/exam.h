// The exam: an exam number from 1 to 15, its eight fixed questions with scoring, and the grade.
#pragma once

namespace drill {

void EXAM();    // the whole exam (menu key 4)
void EXAMQ();   // one exam question: screen, judging and scoring, reveal, continue prompt
void RESULT();  // the result screen: the exam number and the grade

}  // namespace drill
