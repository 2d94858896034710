// The program shell's program-wide variables.
#pragma once

namespace shell {

inline char CH2 = 0;  // the main menu's key; the menu loop ends when it is Esc
inline bool REVIEWRUN = false;  // the program reviews the questions due instead of the opening and menu

}  // namespace shell
