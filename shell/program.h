// The program's main routine: the opening screen, the opening of the question bank and the main
// menu, until Esc.
#pragma once

namespace shell {

// Runs the program on the console that START has brought up; returns after Esc at the main menu.
void LURMETA();

void OPENING();  // the 40-column opening screen: bar animation, title block, credit box, one key
void MENU();     // the main menu loop

}  // namespace shell
