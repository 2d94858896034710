// The program shell's program-wide variable.
#pragma once

namespace shell {

inline char CH2 = 0;  // the main menu's key; the menu loop ends when it is Esc

}  // namespace shell
