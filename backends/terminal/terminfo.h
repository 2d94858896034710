// What the terminal's terminfo entry says about it, for the few capabilities the renderer uses.
#pragma once

#include "backends/terminal/renderer.h"

namespace terminal {

// What the terminal named by TERM can do: REP in the standard form (terminfo "rep"), and erasing
// in the current background ("bce"). Neither when TERM has no entry.
TerminalCaps terminal_caps();

}  // namespace terminal
