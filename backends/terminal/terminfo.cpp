// Reads the terminfo entry of TERM. Kept apart because <term.h> defines many short macros.
#include "backends/terminal/terminfo.h"

#include <term.h>
#include <unistd.h>

#include <cstring>

namespace console {

bool terminal_repeats() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return false;  // 0 is OK
    char name[] = "rep";
    const char* rep = tigetstr(name);
    // Only the standard form, which is what the renderer sends.
    bool ok = rep && rep != reinterpret_cast<char*>(-1) && std::strstr(rep, "\x1b[") && std::strchr(rep, 'b');
    del_curterm(cur_term);
    return ok;
}

}  // namespace console
