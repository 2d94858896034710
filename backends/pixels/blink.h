// The cursor's blink in the pixel drawing: one clock for the window and the page.
#pragma once

#include <cstdint>

namespace pixels {

// The cursor turns on and off every 8 frames of the PC's 70 Hz text mode.
inline constexpr int64_t kBlinkUs = 8 * 1'000'000 / 70;

// The phase of the cursor while a key is awaited. A new frame shows the cursor at once; after a
// long stop (a hidden window, a sleeping page) the blink goes on from now, with no catching up.
class Blink {
public:
    // A new frame: the cursor shown, turning kBlinkUs from now when it blinks at all.
    void restart(int64_t now_us, bool blinking) {
        on_ = true;
        next_us_ = blinking ? now_us + kBlinkUs : -1;
    }
    // The cursor stands still, shown, until the next restart.
    void hold() { restart(0, false); }
    // Turns the phase when its time has come; true when it turned and the cursor needs drawing.
    bool tick(int64_t now_us) {
        if (next_us_ < 0 || now_us < next_us_) return false;
        on_ = !on_;
        next_us_ += kBlinkUs;
        if (next_us_ <= now_us) next_us_ = now_us + kBlinkUs;
        return true;
    }

    bool on() const { return on_; }
    int64_t deadline_us() const { return next_us_; }  // the next turn, -1 while it stands still

private:
    bool on_ = true;
    int64_t next_us_ = -1;
};

}  // namespace pixels
