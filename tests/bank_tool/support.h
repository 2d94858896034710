// Helpers of the bank tool's tests: whole sets of sources around one question under test, the
// shipped sources, bank lines as the glyphs they show, and the command line run in the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/compile.h"
#include "tools/line_compiler.h"

namespace banktest {

// Text of UTF-8 placed as if it stood at the start of line 1 of a file.
banktool::Text make_text(std::string_view utf8);

// Bank bytes as the UTF-8 text the screen shows.
std::string glyphs(std::string_view cp862);
std::vector<std::string> glyphs(const std::vector<banktool::Line>& lines);

// count plain questions of a section, each followed by a blank line.
std::string filler(char section, int count);

// The sources of a whole bank in which text, in file "t.gift" after "$CATEGORY: <section>" and a
// blank line (so that it begins on line 3), holds the first questions of its section; the other
// questions are plain ones.
std::vector<banktool::SourceFile> around(char section, const std::string& text, int questions_in_text = 1);

// The problems as "file:line:column: message".
std::vector<std::string> messages(const std::vector<banktool::Diagnostic>& errors);

std::string read_file(const std::string& path);
// bank/a.gift, bank/b.gift and bank/c.gift.
std::vector<banktool::SourceFile> shipped_sources();

// lurmeta-bank's command line, run in the process.
struct Ran {
    int code = -1;
    std::string out, err;
};
Ran run(const std::vector<std::string>& args);

// A program run as it is: standard output to stdout_path ("": read back), standard error read
// back. code is the exit status, or minus the signal that ended it; a program still running after
// a few seconds is killed, and its code is kHung.
inline constexpr int kHung = -1000;
Ran run_program(const std::string& program, const std::vector<std::string>& args, const std::string& stdout_path = "");

// The names in a directory, sorted.
std::vector<std::string> listing(const std::string& dir);

}  // namespace banktest
