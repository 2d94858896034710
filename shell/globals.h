// The program shell's program-wide variables.
#pragma once

#include <cstdint>

namespace shell {

inline char CH = 0;    // key left by the opening screen and by the continue prompts RET and RET1
inline char CH2 = 0;   // the main menu's key; the menu loop ends when it is Esc
inline int16_t I = 0;  // loop counter of the bar animation and of the frame's edges
inline int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // corners of the page frame drawn by WIND

}  // namespace shell
