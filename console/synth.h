// The speaker's tone generator: a timeline of tone changes in, 16-bit square-wave samples out,
// with no clock, device or other side effect, so that it can be checked sample by sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/tones.h"

namespace console {

// A quarter of full scale: clearly heard, nowhere near clipping.
constexpr int16_t kToneAmplitude = 8192;

// A square wave that follows tone changes. Sample n (counted from 0) stands for the time
// start_us + n / rate_hz seconds, and a change at at_us takes effect from the first sample whose
// time is at_us or later. A retune keeps the wave's phase, so it is heard without a gap; a start
// from silence and a stop into silence are faded over ramp_samples() (1 ms at most) so that they
// do not click. Samples are rendered in order, in as many pieces as the caller likes.
class SquareWave {
public:
    SquareWave(int rate_hz, int64_t start_us);

    // Renders the next out.size() samples. timeline is sorted by at_us. Changes that it holds for
    // samples already rendered do nothing if they were in effect already; one that is new (late)
    // takes effect at the next sample. A stop is faded in the ramp_samples() before it, so the
    // timeline should hold each change that long before its sample is rendered.
    void render(std::span<const ToneEvent> timeline, std::span<int16_t> out);

    // The sample from which a change at at_us holds.
    int64_t sample_of(int64_t at_us) const;
    // The earliest time whose change holds from sample n: sample_of(time_of(n)) == n.
    int64_t time_of(int64_t n) const;

    int64_t next_sample() const { return next_; }
    bool silent() const { return hz_ == 0; }  // nothing sounds from the next sample on, as it stands
    int rate_hz() const { return rate_hz_; }
    int ramp_samples() const { return ramp_; }

private:
    void set_hz(int hz, int64_t n);

    int rate_hz_;
    int64_t start_us_;
    int ramp_;               // samples of a fade: 1 ms, rounded down
    int64_t next_ = 0;       // the next sample to render
    int hz_ = 0;             // the tone sounding at the next sample, 0 for none
    int64_t run_start_ = 0;  // the sample where the sound that goes on now started from silence
    int64_t phase_ = 0;      // position in the period, in units of 1 / (2 * rate_hz) of a period
};

}  // namespace console
