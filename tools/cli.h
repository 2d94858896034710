// The lurmeta-bank command line: build, check, show and dump, with their exit codes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace banktool {

// Where the output goes and what it can show, and the bank installed with the tool.
struct Terminal {
    bool is_terminal = false;  // standard output is a terminal: screens in colour
    bool truecolor = false;    // and it takes 24-bit colours
    std::string shipped_bank;  // the folder of the shipped bank, the base of sources that hold only some questions
};

// Runs one command (args without the program's name). Exit codes: 0 done and clean; 1 problems
// found (sources or bank), or a dump that will not come back as it is; 2 unusable arguments, or a
// file that cannot be read or written.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal = {});

}  // namespace banktool
