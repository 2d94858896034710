// What the terminal's terminfo entry says about it, for the few capabilities the renderer uses.
#pragma once

namespace console {

// Whether the terminal named by TERM repeats the last character on CSI n b (terminfo "rep").
bool terminal_repeats();

}  // namespace console
