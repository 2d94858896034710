// The speaker as the console sees it: timed tone changes going to a sink (real audio or a log).
#pragma once

#include <cstdint>
#include <vector>

namespace console {

// From at_us on (a time on the monotonic clock of console/clock.h, or the headless virtual clock)
// the speaker sounds hz hertz, or nothing when hz is 0.
struct ToneEvent {
    int64_t at_us;
    int hz;
    bool operator==(const ToneEvent&) const = default;
};

class ToneSink {
public:
    virtual ~ToneSink() = default;
    virtual void tone(int64_t at_us, int hz) = 0;
};

// A speaker that sounds nothing: where there is no sound device, or none can be had.
class SilentSpeaker final : public ToneSink {
public:
    void tone(int64_t, int) override {}
};

// Keeps every tone change: the headless backend's speaker, read back by tests.
class ToneLog final : public ToneSink {
public:
    void tone(int64_t at_us, int hz) override { events.push_back({at_us, hz}); }
    std::vector<ToneEvent> events;
};

}  // namespace console
