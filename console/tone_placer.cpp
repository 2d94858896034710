// Placing tone changes on a sound device's sample clock.
#include "console/tone_placer.h"

#include <algorithm>

namespace console {

// One offset, fixed by the first sounding change of a run, turns program times into device times
// for a queue kept in time order. Rendering consumes the queue and releases the offset once it
// ends in silence; catching up shifts both together.
void TonePlacer::tone(int64_t at_us, int hz) {
    at_us = std::max(at_us, last_at_us_);
    last_at_us_ = at_us;
    hz = std::max(hz, 0);
    if (!anchored_) {
        if (hz == 0) return;  // silence while nothing sounds is nothing
        const int64_t latency_samples = latency_us_ * wave_.rate_hz() / 1'000'000;
        offset_us_ = at_us - wave_.time_of(wave_.next_sample() + latency_samples);
        anchored_ = true;
    }
    timeline_.push_back({std::max(at_us - offset_us_, earliest_us()), hz});
}

void TonePlacer::render(std::span<int16_t> out) {
    wave_.render(timeline_, out);
    // The binary search needs the queue sorted, which tone ensures by never letting at_us go back.
    auto rendered = std::partition_point(timeline_.begin(), timeline_.end(), [this](const ToneEvent& e) {
        return wave_.sample_of(e.at_us) < wave_.next_sample();
    });
    timeline_.erase(timeline_.begin(), rendered);
    if (anchored_ && timeline_.empty() && wave_.silent()) anchored_ = false;  // the run is over
}

void TonePlacer::catch_up(int64_t now_us, int64_t max_lag_us) {
    if (!anchored_) return;
    // With now 500,000, latency 20,000 and the next sample standing for 400,000, the run is 80,000
    // behind.
    const int64_t behind_us = now_us - latency_us_ - (wave_.time_of(wave_.next_sample()) + offset_us_);
    if (behind_us <= max_lag_us) return;
    offset_us_ += behind_us;
    const int64_t earliest = earliest_us();
    // Overdue changes are kept in order at the earliest time, so a pending stop is not lost.
    for (ToneEvent& e : timeline_) e.at_us = std::max(e.at_us - behind_us, earliest);
}

}  // namespace console
