// The headless backend for tests: keys from a script, a virtual clock, a log of tones, and the
// screen model read back. No terminal, no sound, no real time.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"

namespace headless {

using console::Backend;
using console::Keyboard;
using console::KeyDecoder;
using console::Screen;
using console::ToneLog;
using console::ToneSink;

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnd {};

class Headless final : public Backend {
public:
    // Each step is what the terminal would send for one key (or several keys typed at once); a
    // step goes through the real key decoder when the program waits for a key.
    explicit Headless(std::vector<std::string> steps = {});

    void type(std::string bytes) { steps_.push_back(std::move(bytes)); }

    void present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) override;
    void wait_key(Keyboard& kb) override;
    void wait_until(int64_t deadline_us, Keyboard& kb) override;
    int64_t now_us() override { return clock_us_; }
    ToneSink& speaker() override { return tones; }

    ToneLog tones;
    int beeps = 0;  // the short beeps sounded: bells written and keys the full keyboard dropped
    // Called with the screen each time the program waits for a key (no key typed ahead is
    // waiting), before the next step is given.
    std::function<void(const Screen&)> on_key_wait;

private:
    std::deque<std::string> steps_;
    int64_t clock_us_ = 0;
    KeyDecoder decoder_;
    Keyboard* kb_ = nullptr;
    const Screen* shown_ = nullptr;  // the screen of the last frame
};

}  // namespace headless
