// Outside text made safe for a terminal: controls and broken UTF-8 shown, all else kept.
#include <gtest/gtest.h>

#include "console/visible.h"

namespace {

TEST(Visible, ControlsAndBrokenUtf8AreShownAndTheRestKept) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"/home/דנה/xr.dat", "/home/דנה/xr.dat"},                   // Hebrew and other UTF-8 as it is
        {"a\x1b]0;owned\a\x1b[2J", "a\\x1b]0;owned\\x07\\x1b[2J"},  // a title change and a clear
        {"tab\tline\nend\r\x7f", "tab\\x09line\\x0aend\\x0d\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},  // C1 CSI as UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},  // a raw 8-bit CSI
        {"\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 \xe2\x82",
         "\\xed\\xa0\\x80 \\xc0\\xaf \\xf4\\x90\\x80\\x80 \\xe2\\x82"},
        {std::string_view("nul\0", 4), "nul\\x00"},
        {"€ 𝄞 \xc2\xa0", "€ 𝄞 \xc2\xa0"},
    };
    for (const auto& c : cases) EXPECT_EQ(console::visible(c.in), c.out) << c.in;
}

}  // namespace
