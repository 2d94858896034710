// The three practice sections: a title screen, then every question of the section in order.
#pragma once

#include <string_view>

namespace drill {

void SECTA();     // practice section A, questions 1 to 30 (menu key 1)
void SECTB();     // practice section B, questions 31 to 90 (menu key 2)
void SECTC();     // practice section C, questions 91 to 120 (menu key 3)
void PRACTICE();  // the section that SECT names

// A 40-column banner of five lines at column 5 on rows 5 to 9, in the current colours: blank,
// the title centred, blank, name (already as wide as the banner), blank.
void BANNER(std::string_view name);
// The three-line credit box at column 12 on rows 20 to 22, on background 11.
void CREDITBOX();

}  // namespace drill
