// lurmeta: the drill on the terminal. Takes the terminal, runs the program, and gives the
// terminal back on every way out.
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>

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
    "2 for a wrong argument or a terminal it cannot use (none, TERM dumb, not UTF-8), 255 after Ctrl-C.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kHelp;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lurmeta " LURMETA_VERSION "\n";
        return 0;
    }
    if (argc > 1) {
        std::cerr << "lurmeta: unknown argument '" << argv[1] << "'\n" << kUsage;
        return 2;
    }

    std::optional<console::Terminal> terminal;
    try {
        terminal.emplace();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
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

    for (const auto& p : problems) std::cerr << "lurmeta: " << p << "\n";
    if (signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return code;
}
