// The program's main routine: the opening screen, the opening of the question bank and the main
// menu, until Esc.
#pragma once

#include <string>
#include <vector>

#include "console/backend.h"

namespace shell {

// How a run of the program ended: its exit code, the signal that ended it (0 for none), and
// what is to be said about it (a bank's problems, one a line).
struct Ending {
    int code = 0;
    int signal = 0;
    std::vector<std::string> problems;
};

// Starts the console services on backend and runs the program to its end, whichever way it ends:
// every edition's main calls it. Exceptions of an edition's own pass through.
Ending RUN(console::Backend& backend);

// Runs the program on the console that START has brought up; returns after Esc at the main menu.
void LURMETA();

void OPENING();  // the 40-column opening screen: bar animation, title block, credit box, one key
void MENU();     // the main menu loop

}  // namespace shell
