// lurmeta: the drill on the terminal, or in a window of its own. Takes the terminal (or opens the
// window), runs the program, and gives everything back on every way out.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>

#include "backends/terminal/terminal.h"
#include "backends/window/window.h"
#include "console/console.h"
#include "drill/bank.h"
#include "shell/program.h"

namespace {

constexpr char kUsage[] = "usage: lurmeta [--window | --help | --version]\n";
constexpr char kHelp[] =
    "usage: lurmeta [--window | --help | --version]\n"
    "\n"
    "Lurmeta drills the English matriculation exam: three practice sections and fifteen exams,\n"
    "in Hebrew, on a terminal of at least 80 columns and 25 rows with a UTF-8 locale, or with\n"
    "--window in a window of its own (Alt+Enter: full screen). Started with no terminal but a\n"
    "display, as from a desktop launcher, it opens the window.\n"
    "It reads its questions from xr.dat and xr.ind in the current directory, or from the bank\n"
    "installed with it when neither file is there. Esc at the main menu ends it.\n"
    "\n"
    "Exit status: 0 after Esc at the main menu, 1 when the question bank cannot be used,\n"
    "2 for a wrong argument, when not run on a terminal, or when no window can be opened,\n"
    "255 after Ctrl-C. Closing the window ends it as SIGTERM does.\n";

}  // namespace

int main(int argc, char** argv) {
    bool window_asked = false;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kHelp;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "lurmeta " LURMETA_VERSION "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--window") == 0) {
        window_asked = true;
    } else if (argc > 1) {
        std::cerr << "lurmeta: unknown argument '" << argv[1] << "'\n" << kUsage;
        return 2;
    }
    // A window when asked for, or when there is no terminal to run on but a display: started
    // from a desktop launcher.
    const bool on_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    const bool in_window = window_asked || (!on_terminal && console::Window::display_named());

    std::optional<console::Terminal> terminal;
    std::optional<console::Window> window;
    console::Backend* backend = nullptr;
    try {
        if (in_window) {
            backend = &window.emplace();
        } else {
            backend = &terminal.emplace();
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }

    int code = 0, signal = 0;
    std::vector<std::string> problems;
    try {
        console::START(*backend);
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
    if (terminal) terminal->finish(console::screen());
    terminal.reset();  // the terminal as it was found, before anything more is said
    window.reset();

    for (const auto& p : problems) std::cerr << "lurmeta: " << p << "\n";
    if (signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return code;
}
