// Control characters of outside text made visible before it reaches a terminal.
#include "console/visible.h"

namespace console {
namespace {

// The length of the well-formed UTF-8 character at the start of s, 0 when it is not one.
std::size_t utf8_length(std::string_view s) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

void hex(std::string& out, unsigned char c) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

}  // namespace

std::string visible(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        const std::size_t n = utf8_length(s);
        if (n == 0 || c < 0x20 || c == 0x7F) {
            hex(out, c);
            s.remove_prefix(1);
        } else if (c == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0) {  // U+0080 to U+009F, the C1 controls
            hex(out, c);
            hex(out, static_cast<unsigned char>(s[1]));
            s.remove_prefix(2);
        } else {
            out += s.substr(0, n);
            s.remove_prefix(n);
        }
    }
    return out;
}

}  // namespace console
