// lurmeta: the drill on the terminal. Takes the terminal, runs the program, and gives the
// terminal back on every way out.
// Messages through stdio, not iostreams: setting up the iostreams and their locale took a
// quarter of the program's memory before its first frame.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "backends/terminal/terminal.h"
#include "drill/bank.h"
#include "shell/program.h"

namespace {

constexpr char kUsage[] = "usage: lurmeta [--help | --version]\n";
constexpr char kHelp[] =
    "usage: lurmeta [--help | --version]\n"
    "\n"
    "Lurmeta drills the English matriculation exam: three practice sections and fifteen exams,\n"
    "in Hebrew, on a terminal of at least 80 columns and 25 rows with a UTF-8 locale.\n"
    "It reads its questions from xr.dat and xr.ind in the current directory, or from the bank\n"
    "installed with it when neither file is there. Esc at the main menu ends it.\n"
    "\n"
    "Exit status: 0 after Esc at the main menu, 1 when the question bank cannot be used,\n"
    "2 for a wrong argument or when not run on a terminal, 255 after Ctrl-C.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("lurmeta " LURMETA_VERSION "\n", stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "lurmeta: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }

    std::optional<console::Terminal> terminal;
    try {
        terminal.emplace();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

    int code = 0, signal = 0;
    std::vector<std::string> problems;
    try {
        console::START(*terminal);
        shell::LURMETA();
    } catch (const console::ExitRequest& e) {
        code = e.code;
        signal = e.signal;
    } catch (const drill::BankError& e) {
        code = 1;
        problems = e.problems;
    } catch (const std::exception& e) {
        code = 1;
        problems = {e.what()};
    }
    terminal->finish(console::screen());
    terminal.reset();  // the terminal as it was found, before anything more is said

    for (const auto& p : problems) std::fprintf(stderr, "lurmeta: %s\n", p.c_str());
    if (signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return code;
}
