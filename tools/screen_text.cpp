// A question's screen as text for lurmeta-bank's output: plain, or in the terminal's colours.
#include "console/codepage.h"
#include "backends/terminal/renderer.h"
#include "tools/show.h"

namespace banktool {

std::string screen_text(const console::Screen& screen, bool ansi, bool truecolor) {
    if (!ansi) return screen.text();
    const terminal::Renderer colours(truecolor);
    std::string out;
    for (int row = 1; row <= console::kRows; ++row) {
        int pen = -1;
        for (int col = 1; col <= screen.cols(); ++col) {
            const console::Cell& cell = screen.at(col, row);
            out += colours.sgr(pen, cell.attr);
            pen = cell.attr;
            out += console::cp862_to_utf8(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
        }
        out += "\x1b[0m\n";
    }
    return out;
}

}  // namespace banktool
