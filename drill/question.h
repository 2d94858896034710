// One question on the screen: instruction line, badge, listing, the answer key and the verdict.
#pragma once

#include <string_view>

namespace drill {

// Shows question I1 in the form of its section (A: 1-30, B: 31-90, C: 91-120) and judges the
// answer; leaves I3 (the verdict row), J and ST70 for the reveal.
void QUESTION();

// The form of question I1: 'A', 'B' or 'C'.
char FORM();

// Folding to upper case changes only the letters a to z.
char upcase(char c);

// Whether a line begins with a tag: its first three characters compared exactly, as stored (a
// line of fewer than three characters carries none).
bool tagged(std::string_view line, std::string_view tag);

}  // namespace drill
