// The keyboard device: keys waiting in the order they were typed, the one pending scan code that an
// extended key leaves behind, and the Ctrl-Break flag.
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
    static constexpr std::size_t kMaxTypeAhead = 4096;  // keys typed ahead beyond this are dropped

    std::deque<Key> keys;     // typed and not yet read
    uint8_t pending_scan = 0;  // 0 when no extended key is half read

    // A key typed on the backend's keyboard: it waits behind the others, up to kMaxTypeAhead.
    void type(Key k) {
        if (keys.size() < kMaxTypeAhead) keys.push_back(k);
    }

    void clear() {
        keys.clear();
        pending_scan = 0;
    }
};

}  // namespace console
