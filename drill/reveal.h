// The solution of a judged question: the correct option line flashes, then section A lists its
// explanation and sections B and C state the correct letter.
#pragma once

namespace drill {

void CANS();     // the flash of a section-A question
void CANS1();    // the flash of a section-B or section-C question
void EXPLAIN();  // section A: the explanation lines T3 to T4 below the verdict
void ANSLINE();  // sections B and C: the correct letter and its label at (30,17)
void REVEAL();   // the reveal in the form of question I1

}  // namespace drill
