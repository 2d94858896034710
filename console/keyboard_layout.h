// The standard Israeli keyboard layout (SI 1452): which Hebrew letter each Latin letter key types,
// so that a student with the Hebrew layout on can still answer with the key marked A, B, C or D.
#pragma once

#include <array>
#include <cstdint>

namespace console {

// For 'A' to 'Z', the code page 862 byte of the Hebrew letter on that key; 0 where the key types
// no letter (Q and W type '/' and '\'').
inline constexpr std::array<uint8_t, 26> kHebrewOnLatinKey = {
    0x99, 0x90, 0x81, 0x82, 0x97, 0x8B, 0x92, 0x89, 0x8F,  // A ש, B נ, C ב, D ג, E ק, F כ, G ע, H י, I ן
    0x87, 0x8C, 0x8A, 0x96, 0x8E, 0x8D, 0x94, 0x00, 0x98,  // J ח, K ל, L ך, M צ, N מ, O ם, P פ, Q, R ר
    0x83, 0x80, 0x85, 0x84, 0x00, 0x91, 0x88, 0x86,        // S ד, T א, U ו, V ה, W, X ס, Y ט, Z ז
};

// The Latin letter key (upper case) on which the standard Israeli layout types the Hebrew letter
// c; any other character is given back unchanged.
constexpr char latin_key(char c) {
    for (int k = 0; k < 26; ++k)
        if (kHebrewOnLatinKey[k] && kHebrewOnLatinKey[k] == static_cast<uint8_t>(c)) return static_cast<char>('A' + k);
    return c;
}

}  // namespace console
