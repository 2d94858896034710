// The program shell's program-wide variables.
#pragma once

#include <string_view>

#include "console/codepage.h"

namespace shell {

inline char CH2 = 0;            // the main menu's key; the menu loop ends when it is Esc
inline bool REVIEWRUN = false;  // the program reviews the questions due instead of the opening and menu

// The opening's credit box ends with how to get help: the command's own help, or on the page the
// page's help button (the page's main says so before the drill starts).
inline constexpr auto kHelpCommand = console::cp862("   Help: lurmeta --help   ");
inline constexpr auto kHelpOnPage = console::cp862(" Help: the page's ? button");
static_assert(kHelpCommand.size == 26 && kHelpOnPage.size == 26);
inline std::string_view HELPLINE = kHelpCommand;

}  // namespace shell
