// The solution of a judged question: the correct option line flashes, then section A lists its
// explanation and sections B and C state the correct letter, with their explanation below it.
#pragma once

#include <cstdint>
#include <string_view>

namespace drill {

// Where sections B and C write the correct letter and its label; their explanation, if any, is
// listed below it (drill/rows.h).
inline constexpr int16_t kAnswerLineCol = 30;
inline constexpr int16_t kAnswerLineRow = 17;

// Whether an explanation line carries the marker COR as characters 5 to 7, which shows it (once
// the option part has begun) in the correct option's colour.
bool marked_cor(std::string_view line);

void CANS();     // the flash of a section-A question
void CANS1();    // the flash of a section-B or section-C question
void EXPLAIN();  // the explanation lines T3 to T4, two rows below row I3
void ANSLINE();  // sections B and C: the correct letter and its label at (30,17)
void REVEAL();   // the reveal in the form of question I1

}  // namespace drill
