// Code page 862 conversions at run time: the reverse of the glyph table, and UTF-8.
#include "console/codepage.h"

namespace console {

// Converts between Unicode code points, UTF-8 and code page 862 bytes. kGlyph gives the character
// of a byte, and a search through its upper part gives the way back. UTF-8 is decoded one
// character or one bad byte per call, at a position the caller keeps.
std::optional<uint8_t> to_cp862(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
    if (cp >= 0x05D0 && cp <= 0x05EA) return static_cast<uint8_t>(0x80 + (cp - 0x05D0));
    // The letters end at 0x80 + 0x1A = 0x9A, so the search starts just after them.
    for (unsigned b = 0x9B; b < 0x100; ++b)
        if (kGlyph[b] == cp) return static_cast<uint8_t>(b);
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// pos must be inside s. On false it has moved one byte and cp is untouched, so the caller can go
// on from there.
bool next_utf8(std::string_view s, std::size_t& pos, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[pos]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || pos + extra >= s.size()) {
        ++pos;
        return false;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t v = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[pos + k]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        v = (v << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and values past U+10FFFF.
    if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += extra + 1;
    cp = v;
    return true;
}

std::string cp862_to_utf8(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) append_utf8(out, kGlyph[b]);
    return out;
}

}  // namespace console
