// The page's speaker as it runs inside the audio worklet: tone changes stamped on the page's clock
// come in, are placed on the worklet's sample clock, and the console's synthesiser renders them.
// Plain C++, so that it builds for the worklet's small wasm module and for the native tests.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "console/synth.h"
#include "console/tones.h"

namespace web {

// A tone change is heard this long after it reaches the worklet. It covers a change that reaches
// the worklet later than its place: a wait woken a little late by the browser's timer, the
// console stamping a change with the end of the wait before it, the message crossing threads.
inline constexpr int64_t kLatencyUs = 50'000;

// Timing, as the sound card's speaker does it: the first change of a sounding run is placed
// kLatencyUs after the next sample to be rendered; each later one of the run by its distance in
// time from that first, so that every tone lasts exactly what was asked, whatever the worklet's
// pace against the page's clock. A change that comes too late for its place takes effect as soon
// as a stop can still fade. When a run has ended in silence, the next one is placed afresh.
class TonePlayer {
public:
    explicit TonePlayer(int rate_hz) : wave_(rate_hz, 0) {}

    // From at_us on the page's clock the speaker sounds hz hertz, or nothing when hz is 0.
    void tone(int64_t at_us, int hz);
    // Renders the next out.size() samples.
    void render(std::span<int16_t> out);

    bool idle() const { return !anchored_; }  // nothing sounds or waits to sound
    const console::SquareWave& wave() const { return wave_; }

private:
    console::SquareWave wave_;                // sample n is at wave_.time_of(n) on the worklet's clock
    std::vector<console::ToneEvent> timeline_;  // placed changes, not rendered yet
    bool anchored_ = false;                   // a sounding run is placed
    int64_t offset_us_ = 0;                   // page time minus worklet time, in the run
    int64_t last_at_us_ = std::numeric_limits<int64_t>::min();  // the timeline only goes forward
};

}  // namespace web
