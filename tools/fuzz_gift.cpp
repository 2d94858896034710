// libFuzzer target: arbitrary bytes as a bank source through the parser and the line compiler,
// and as the text of one paragraph laid out on its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/codepage.h"
#include "tools/compile.h"
#include "tools/gift.h"
#include "tools/line_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    banktool::Parser parser;
    parser.parse("fuzz.gift", bytes);
    std::vector<banktool::Diagnostic> errors;
    for (const banktool::SourceQuestion& q : parser.questions) banktool::compile_question(q, errors);

    // The first byte picks the tag the paragraph stands after; a line never outgrows the screen.
    static const char* const kPrefixes[] = {"", "(A) ", "(C) COR "};
    const char* prefix = kPrefixes[size ? data[0] % 3 : 0];
    std::vector<banktool::Issue> issues;
    banktool::Text text;
    std::size_t at = 0;
    for (int col = 1; at < bytes.size(); ++col) {
        char32_t c = 0xFFFD;
        if (!console::next_utf8(bytes, at, c)) c = 0xFFFD;
        text.push(c, {1, col});
    }
    for (const banktool::Text& p : text.paragraphs())
        for (const banktool::Line& line : banktool::lay_out(p, prefix, issues))
            if (line.bytes.size() > static_cast<std::size_t>(banktool::kLineWidth)) __builtin_trap();
    return 0;
}
