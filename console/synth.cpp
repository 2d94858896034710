// The square-wave tone generator behind the speaker.
#include "console/synth.h"

#include <algorithm>
#include <limits>

namespace console {
namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kNoStop = std::numeric_limits<int64_t>::max();

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); }
int64_t ceil_div(int64_t a, int64_t b) { return a / b + (a % b != 0 && a > 0); }

}  // namespace

SquareWave::SquareWave(int rate_hz, int64_t start_us)
    : rate_hz_(rate_hz), start_us_(start_us), ramp_(std::max(1, rate_hz / 1000)) {}

int64_t SquareWave::sample_of(int64_t at_us) const { return ceil_div((at_us - start_us_) * rate_hz_, kUsPerSecond); }

int64_t SquareWave::time_of(int64_t n) const { return start_us_ + floor_div((n - 1) * kUsPerSecond, rate_hz_) + 1; }

void SquareWave::set_hz(int hz, int64_t n) {
    hz = std::clamp(hz, 0, rate_hz_ / 2);  // above half the rate a square wave has no meaning
    if (hz_ == 0 && hz > 0) {
        run_start_ = n;  // a start from silence: fade in, and begin with a whole half period
        phase_ = 0;
    }
    hz_ = hz;  // a retune keeps the phase
}

void SquareWave::render(std::span<const ToneEvent> timeline, std::span<int16_t> out) {
    // Where the sound next goes silent after the changes before `from`: changes on one sample
    // count as their last, so a stop with a start on the same sample is a retune, not a stop.
    auto next_stop = [&](auto from) {
        for (auto e = from; e != timeline.end(); ++e) {
            auto after = std::next(e);
            int64_t n = sample_of(e->at_us);
            bool last_on_sample = after == timeline.end() || sample_of(after->at_us) != n;
            if (last_on_sample && e->hz <= 0) return n;
        }
        return kNoStop;
    };

    auto pending = timeline.begin();
    int64_t stop = kNoStop;
    bool first = true;
    for (int16_t& sample : out) {
        const int64_t n = next_;
        bool changed = false;
        int hz = 0;
        for (; pending != timeline.end() && sample_of(pending->at_us) <= n; ++pending) {
            hz = pending->hz;
            changed = true;
        }
        if (changed) set_hz(hz, n);
        if (changed || first) stop = next_stop(pending);
        first = false;

        if (hz_ == 0) {
            sample = 0;
        } else {
            // The fade: up over the first ramp_ samples of a sound, down over the last ones.
            int64_t envelope = std::min({int64_t{ramp_}, n - run_start_ + 1, stop - n});
            int64_t level = phase_ < rate_hz_ ? kToneAmplitude : -kToneAmplitude;
            sample = static_cast<int16_t>(level * envelope / ramp_);
            phase_ += 2 * hz_;
            if (phase_ >= 2 * int64_t{rate_hz_}) phase_ -= 2 * int64_t{rate_hz_};
        }
        ++next_;
    }
}

}  // namespace console
