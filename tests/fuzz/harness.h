// What the fuzz targets share: a check that stops the run on a broken promise, and the split of an
// input into the steps a headless console types one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A promise of the code under test that the input broke: libFuzzer saves the input when the
// process aborts, and the message says which promise it was.
inline void require(bool ok, const char* promise) {
    if (ok) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// Ends a step of keys (a pause, as between two keys a person types); any other byte is sent as is.
inline constexpr uint8_t kStepEnd = 0xFF;

// The input as steps: the bytes between two kStepEnd bytes go to the terminal at once.
inline std::vector<std::string> steps(std::string_view bytes) {
    std::vector<std::string> out(1);
    for (char c : bytes) {
        if (static_cast<uint8_t>(c) == kStepEnd)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

inline std::string_view as_text(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
