// The program's monotonic clock, shared by waits, key timeouts and the speaker's timeline.
#pragma once

#include <chrono>
#include <cstdint>

namespace console {

inline int64_t monotonic_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace console
