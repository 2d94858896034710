// The bitmap font of the window and the browser page: one 8 x 16 glyph for each code page 862
// byte, generated at build time from GNU Unifont.
#pragma once

#include <array>
#include <cstdint>

namespace pixels {

// Sixteen rows from the top; in each, the most significant bit is the leftmost pixel.
using Glyph = std::array<uint8_t, 16>;

extern const std::array<Glyph, 256> kFont;

}  // namespace pixels
