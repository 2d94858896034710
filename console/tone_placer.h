// Tone changes stamped on the program's clock placed on a sound device's sample clock and rendered
// by the synthesiser: the timing that the sound card's speaker and the page's audio worklet share.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "console/synth.h"
#include "console/tones.h"

namespace console {

// The first change of a sounding run is placed latency_us after the next sample to be rendered;
// each later one of the run by its distance in time from that first, so that every tone lasts
// exactly what was asked, whatever the device's pace against the program's clock. A change that
// comes too late for its place takes effect as soon as a stop can still fade. When a run has
// ended in silence, the next one is placed afresh. Silence while nothing sounds is nothing.
class TonePlacer {
public:
    TonePlacer(int rate_hz, int64_t latency_us) : wave_(rate_hz, 0), latency_us_(latency_us) {}

    // From at_us on the program's clock the speaker sounds hz hertz, or nothing when hz is 0.
    void tone(int64_t at_us, int hz);
    // Renders the next out.size() samples.
    void render(std::span<int16_t> out);
    // A run that has fallen more than max_lag_us behind now_us (the program was stopped, the
    // device stalled) is moved to where it should be by now, skipping what it missed.
    void catch_up(int64_t now_us, int64_t max_lag_us);

    bool idle() const { return !anchored_; }  // nothing sounds or waits to sound
    const SquareWave& wave() const { return wave_; }

private:
    // The earliest time a change can still take effect: a stop needs a fade's length.
    int64_t earliest_us() const { return wave_.time_of(wave_.next_sample() + wave_.ramp_samples()); }

    SquareWave wave_;  // the device's clock: sample n is at wave_.time_of(n)
    int64_t latency_us_;
    std::vector<ToneEvent> timeline_;                           // placed changes, not rendered yet
    bool anchored_ = false;                                     // a sounding run is placed
    int64_t offset_us_ = 0;                                     // program time minus device time, in the run
    int64_t last_at_us_ = std::numeric_limits<int64_t>::min();  // the timeline only goes forward
};

}  // namespace console
