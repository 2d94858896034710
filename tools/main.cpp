// lurmeta-bank: compiles, checks, shows and dumps Lurmeta question banks.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/cli.h"

int main(int argc, char** argv) {
    const char* colorterm = std::getenv("COLORTERM");
    banktool::Terminal terminal;
    terminal.is_terminal = isatty(STDOUT_FILENO) == 1;
    terminal.truecolor = colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
    return banktool::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, terminal);
}
