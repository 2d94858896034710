// Placing the page's tone changes on the worklet's sample clock.
#include "backends/web/tone_player.h"

#include <algorithm>

namespace web {

void TonePlayer::tone(int64_t at_us, int hz) {
    at_us = std::max(at_us, last_at_us_);
    last_at_us_ = at_us;
    hz = std::max(hz, 0);
    if (!anchored_) {
        if (hz == 0) return;  // silence while nothing sounds is nothing
        const int64_t latency_samples = kLatencyUs * wave_.rate_hz() / 1'000'000;
        offset_us_ = at_us - wave_.time_of(wave_.next_sample() + latency_samples);
        anchored_ = true;
    }
    const int64_t earliest_us = wave_.time_of(wave_.next_sample() + wave_.ramp_samples());
    timeline_.push_back({std::max(at_us - offset_us_, earliest_us), hz});
}

void TonePlayer::render(std::span<int16_t> out) {
    wave_.render(timeline_, out);
    auto rendered = std::partition_point(timeline_.begin(), timeline_.end(), [this](const console::ToneEvent& e) {
        return wave_.sample_of(e.at_us) < wave_.next_sample();
    });
    timeline_.erase(timeline_.begin(), rendered);
    if (anchored_ && timeline_.empty() && wave_.silent()) anchored_ = false;  // the run is over
}

}  // namespace web
