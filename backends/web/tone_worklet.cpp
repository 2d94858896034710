// The small wasm module that the page's audio worklet runs: the console's tone placer behind three
// calls, with the worklet's block of samples handed over as 32-bit floats, the format of Web Audio.
#include <emscripten.h>

#include <array>
#include <optional>

#include "console/tone_placer.h"

namespace {

constexpr int kMaxBlock = 1024;  // Web Audio renders 128 samples at a time

// A tone change is heard this long after it reaches the worklet. It covers a change that reaches
// the worklet later than its place: a wait woken a little late by the browser's timer, the
// console stamping a change with the end of the wait before it, the message crossing threads.
constexpr int64_t kLatencyUs = 50'000;

std::optional<console::TonePlacer> player;
std::array<int16_t, kMaxBlock> samples;
std::array<float, kMaxBlock> block;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void speaker_open(int rate_hz) { player.emplace(rate_hz, kLatencyUs); }

// The time comes as a double: microseconds are whole numbers far below 2^53, and JavaScript
// numbers pass as doubles without the BigInt conversion that a 64-bit integer would need.
EMSCRIPTEN_KEEPALIVE void speaker_tone(double at_us, int hz) {
    if (player) player->tone(static_cast<int64_t>(at_us), hz);
}

// Renders count samples (at most kMaxBlock) and returns where they stand in memory.
EMSCRIPTEN_KEEPALIVE const float* speaker_render(int count) {
    count = std::clamp(count, 0, kMaxBlock);
    std::span<int16_t> out(samples.data(), static_cast<std::size_t>(count));
    if (player)
        player->render(out);
    else
        std::fill(out.begin(), out.end(), int16_t{0});
    for (int i = 0; i < count; ++i)
        block[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i)] / 32768.0f;
    return block.data();
}

// Whether nothing sounds or waits to sound: the worklet's recording for tests stops there.
EMSCRIPTEN_KEEPALIVE int speaker_idle() { return !player || player->idle(); }
}
