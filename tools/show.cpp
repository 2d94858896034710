// Showing a question through the program's own QUESTION and REVEAL on the headless console.
#include "tools/show.h"

#include "console/codepage.h"
#include "console/console.h"
#include "backends/headless/headless.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "drill/state.h"

namespace banktool {

Shown show(const std::string& dir, int n, std::optional<char> key, bool wrong) {
    // The drill opens the bank in dir for the run, as lurmeta --bank does; as before after it.
    struct Back {
        std::string to = drill::BANKDIR;
        ~Back() { drill::BANKDIR = to; }
    } back;
    drill::BANKDIR = dir;

    Shown out;
    headless::Headless backend;
    backend.on_key_wait = [&out](const console::Screen& s) { out.before = s; };
    console::START(backend);
    // The console forgets this backend when the showing ends, however it ends: a later wait of
    // the tool's (the bank's lock) must not reach a backend that is gone.
    struct Detach {
        ~Detach() { console::g_console.backend = nullptr; }
    } detach;
    drill::RESETDRILL();
    console::TEXTMODE(2);
    drill::OPENBANK();
    drill::I1 = static_cast<int16_t>(n);

    drill::READIND(drill::I1);
    const char ta = drill::TXTREC1.TA;
    char k = ta > ' ' && ta < 0x7F ? ta : 'A';
    if (wrong)
        for (char c : {'A', 'B', 'C', 'D'})
            if (c != drill::upcase(ta)) {
                k = c;
                break;
            }
    if (key) k = *key;
    backend.type(std::string(1, k));

    drill::QUESTION();
    out.key = drill::CH1;
    out.right = drill::upcase(drill::CH1) == drill::upcase(ta);
    drill::REVEAL();
    out.after = console::screen();
    return out;
}

}  // namespace banktool
