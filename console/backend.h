// What the console operations need from the world behind them: a place to show the screen, keys,
// a clock to wait on and a speaker. The terminal backend is the real program; headless is for tests.
#pragma once

#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/tones.h"

namespace console {

// Unwinds the program to main, which restores the terminal and ends with this code. A signal that
// ended the program is raised again there, after the restoration.
struct ExitRequest {
    int code = 0;
    int signal = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Shows the screen: called whenever the program is about to wait. waiting_for_key shows the
    // cursor; bells is how many short beeps are owed (a bell written, a key the full keyboard
    // dropped). Keys that arrive while the backend cannot show
    // the screen (a terminal too small for it) are dropped: nobody answers what they cannot see.
    virtual void present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) = 0;
    // Returns once a key waits in kb or Ctrl-Break is raised.
    virtual void wait_key(Keyboard& kb) = 0;
    // Returns at deadline_us on this backend's clock; keys typed meanwhile go to kb.
    virtual void wait_until(int64_t deadline_us, Keyboard& kb) = 0;
    virtual int64_t now_us() = 0;
    virtual ToneSink& speaker() = 0;
};

}  // namespace console
