// The code page table against glibc's IBM862 converter, and the compile-time text helper.
#include <gtest/gtest.h>
#include <iconv.h>

#include "console/codepage.h"

namespace {

// Checks the code page conversions against outside answers: the system's iconv for bytes 0x20 to
// 0xFF except 0x7F, and values written by hand for control-byte glyphs, program texts and the
// UTF-8 decoder. Each test stands alone, and none needs the console started.
TEST(CodePage, HighHalfAgreesWithTheSystemConverter) {
    // Naming the byte order keeps iconv from putting a byte order mark before the character, so
    // the one char32_t has room for the result.
    iconv_t cd = iconv_open("UTF-32LE", "IBM862");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // shown as its PC glyph, not as DEL
        char in = static_cast<char>(b);
        char32_t out = 0;
        char* ip = &in;
        char* op = reinterpret_cast<char*>(&out);
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << "byte " << b;
        EXPECT_EQ(console::kGlyph[b], out) << "byte " << b;
        EXPECT_EQ(console::to_cp862(out), static_cast<uint8_t>(b)) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(CodePage, ControlBytesShowPcGlyphsAndNeverMapBack) {
    EXPECT_EQ(console::kGlyph[0x00], U' ');
    EXPECT_EQ(console::kGlyph[0x01], U'\u263A');
    EXPECT_EQ(console::kGlyph[0x1B], U'\u2190');
    EXPECT_EQ(console::kGlyph[0x7F], U'\u2302');
    // The check is that b does not come back, not that nothing does: byte 0x00 shows a space, and
    // a space maps to 0x20.
    for (int b = 0; b < 0x20; ++b) EXPECT_FALSE(console::to_cp862(console::kGlyph[b]) == b) << b;
    EXPECT_FALSE(console::to_cp862(U'\u05B0'));  // a vowel point
}

TEST(CodePage, ProgramTextsAreConvertedAtCompileTime) {
    constexpr auto text = console::cp862("הפי A");
    static_assert(text.size == 5);
    EXPECT_EQ(text.view(), std::string_view("\x84\x94\x89 A", 5));  // he, pe, yod: display order kept
    EXPECT_EQ(console::cp862_to_utf8(text.view()), "הפי A");
}

TEST(CodePage, Utf8DecoderRejectsMalformedInput) {
    struct Case {
        std::string bytes;
        bool ok;
    };
    // The failures are a lead byte alone, an overlong zero, a surrogate and a stray continuation
    // byte.
    const Case cases[] = {{"\xD7\x90", true},         {"\xD7", false}, {"\xC0\x80", false}, {"\xED\xA0\x80", false},
                          {"\xF0\x9F\x98\x80", true}, {"\x80", false}};
    for (const Case& c : cases) {
        std::size_t pos = 0;
        char32_t cp = 0;
        EXPECT_EQ(console::next_utf8(c.bytes, pos, cp), c.ok) << testing::PrintToString(c.bytes);
        // The position moves on even after a failure, so decoding loops end.
        EXPECT_GT(pos, 0u);
    }
}

}  // namespace
