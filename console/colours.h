// The 16 PC text colours: the one table of their VGA values and their ANSI terminal indexes.
#pragma once

#include <array>
#include <cstdint>

namespace console {

struct PcColour {
    uint8_t r, g, b;  // the VGA palette
    uint8_t ansi;     // SGR index: 30 + ansi (foreground 0-7), 90 + ansi (8-15), 40 + ansi (background)
};

inline constexpr std::array<PcColour, 16> kColours = {{
    {0x00, 0x00, 0x00, 0},  // 0 black
    {0x00, 0x00, 0xAA, 4},  // 1 blue
    {0x00, 0xAA, 0x00, 2},  // 2 green
    {0x00, 0xAA, 0xAA, 6},  // 3 cyan
    {0xAA, 0x00, 0x00, 1},  // 4 red
    {0xAA, 0x00, 0xAA, 5},  // 5 magenta
    {0xAA, 0x55, 0x00, 3},  // 6 brown
    {0xAA, 0xAA, 0xAA, 7},  // 7 light grey
    {0x55, 0x55, 0x55, 0},  // 8 dark grey
    {0x55, 0x55, 0xFF, 4},  // 9 light blue
    {0x55, 0xFF, 0x55, 2},  // 10 light green
    {0x55, 0xFF, 0xFF, 6},  // 11 light cyan
    {0xFF, 0x55, 0x55, 1},  // 12 light red
    {0xFF, 0x55, 0xFF, 5},  // 13 light magenta
    {0xFF, 0xFF, 0x55, 3},  // 14 yellow
    {0xFF, 0xFF, 0xFF, 7},  // 15 white
}};

}  // namespace console
