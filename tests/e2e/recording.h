// The speaker's recording through SDL's disk driver, as the end-to-end tests read it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/synth.h"

namespace e2e {

// The recording of SDL's disk driver: 16-bit little-endian mono samples.
inline std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        auto byte = [&](std::size_t at) { return static_cast<uint8_t>(bytes[at]); };
        samples[k] = static_cast<int16_t>(byte(2 * k) | (byte(2 * k + 1) << 8));
    }
    return samples;
}

// How the recording ends: the last stretch of sound fades out, as a stop does, and every sample
// after it to the end of the file is zero. A tone that the closing of the device cut off would
// end the file at full amplitude instead, and one never stopped would not end at all.
inline ::testing::AssertionResult ends_in_a_faded_stop(const std::vector<int16_t>& samples) {
    constexpr std::size_t kFadeSamples = 32;  // less than the synthesizer's fade of 1 ms
    std::size_t last = samples.size();
    while (last > 0 && samples[last - 1] == 0) --last;
    if (last == 0) return ::testing::AssertionFailure() << "no sound in " << samples.size() << " samples";
    if (last == samples.size()) return ::testing::AssertionFailure() << "the recording ends while the tone sounds";
    if (last < kFadeSamples) return ::testing::AssertionFailure() << "the sound is too short to fade";
    std::ostringstream seen;
    bool fades = std::abs(samples[last - 1]) < console::kToneAmplitude / 4;
    for (std::size_t k = last - kFadeSamples; k < last; ++k) {
        seen << samples[k] << " ";
        if (k > last - kFadeSamples) fades = fades && std::abs(samples[k]) < std::abs(samples[k - 1]);
    }
    if (!fades) return ::testing::AssertionFailure() << "the sound stops without fading: " << seen.str();
    return ::testing::AssertionSuccess() << (samples.size() - last) << " silent samples at the end";
}

}  // namespace e2e
