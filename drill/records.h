// The two record types of the question bank and their exact byte layout on disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace drill {

// xr.ind: one 9-byte question record per question number; integers are little-endian.
struct TXT1 {
    char TA = 0;     // letter of the correct option, upper or lower case
    int16_t T1 = 0;  // first and last xr.dat record of the question's lines
    int16_t T2 = 0;
    int16_t T3 = 0;  // first and last xr.dat record of the explanation (section A only)
    int16_t T4 = 0;
};
inline constexpr int kTxt1Size = 9;

// xr.dat: one 71-byte text-line record per screen line: a length byte and 70 character bytes.
struct TXT {
    uint8_t length = 0;  // characters of TX that belong to the line; above 70 is read as 70
    char chars[70] = {};
    std::string_view TX() const { return {chars, length > 70 ? 70u : length}; }
};
inline constexpr int kTxtSize = 71;
static_assert(sizeof(TXT) == kTxtSize);

inline TXT1 decode_txt1(const unsigned char* p) {
    auto i16 = [p](int at) { return static_cast<int16_t>(p[at] | (p[at + 1] << 8)); };
    return {static_cast<char>(p[0]), i16(1), i16(3), i16(5), i16(7)};
}

inline void encode_txt1(const TXT1& r, unsigned char* p) {
    p[0] = static_cast<unsigned char>(r.TA);
    int16_t fields[4] = {r.T1, r.T2, r.T3, r.T4};
    for (int k = 0; k < 4; ++k) {
        auto v = static_cast<uint16_t>(fields[k]);
        p[1 + 2 * k] = static_cast<unsigned char>(v & 0xFF);
        p[2 + 2 * k] = static_cast<unsigned char>(v >> 8);
    }
}

}  // namespace drill
