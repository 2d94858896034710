// The three practice sections: a title screen, then every question of the section in order.
#pragma once

namespace drill {

void SECTA();     // practice section A, questions 1 to 30 (menu key 1)
void SECTB();     // practice section B, questions 31 to 90 (menu key 2)
void SECTC();     // practice section C, questions 91 to 120 (menu key 3)
void PRACTICE();  // the section that SECT names

}  // namespace drill
