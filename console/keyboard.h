// The keyboard device: keys waiting in the order they were typed, as many as a PC's keyboard buffer
// held, the one pending scan code that an extended key leaves behind, and the Ctrl-Break flag.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/keys.h"

namespace console {

// Raised by Ctrl-C (through the key decoder) and by SIGINT from outside; a signal handler may set
// it, so it is a plain sig_atomic_t.
inline volatile std::sig_atomic_t g_break = 0;

struct Keyboard {
    // A PC's keyboard buffer held 15 keys; a key typed while it was full was dropped, with a beep.
    static constexpr std::size_t kTypeAhead = 15;

    std::deque<Key> keys;      // typed and not yet read
    uint8_t pending_scan = 0;  // 0 when no extended key is half read
    int beeps_owed = 0;        // keys dropped since the last frame, a short beep each

    // The one way in for a key from every backend's decoder: it waits behind the others, or is
    // dropped with a beep when kTypeAhead keys are waiting.
    void type(Key k) {
        if (keys.size() < kTypeAhead)
            keys.push_back(k);
        else
            ++beeps_owed;
    }

    void clear() {
        keys.clear();
        pending_scan = 0;
    }
};

}  // namespace console
