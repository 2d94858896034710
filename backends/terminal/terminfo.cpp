// Reads the terminfo entry of TERM. Kept apart because <term.h> defines many short macros.
#include "backends/terminal/terminfo.h"

#include <term.h>
#include <unistd.h>

#include <cstring>

namespace terminal {

using namespace console;

TerminalCaps terminal_caps() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return {};  // 0 is OK
    char rep_name[] = "rep", bce_name[] = "bce";
    const char* rep = tigetstr(rep_name);
    TerminalCaps caps;
    // Only the standard form of REP, which is what the renderer sends.
    caps.repeat = rep && rep != reinterpret_cast<char*>(-1) && std::strstr(rep, "\x1b[") && std::strchr(rep, 'b');
    caps.back_colour_erase = tigetflag(bce_name) > 0;
    del_curterm(cur_term);
    return caps;
}

}  // namespace terminal
