// lurmeta: the drill on the terminal, or in a window of its own. Takes the terminal (or opens the
// window), runs the program, and gives everything back on every way out.
// Messages through stdio, not iostreams: setting up the iostreams and their locale took a
// quarter of the program's memory before its first frame.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/terminal/terminal.h"
#include "backends/window/window.h"
#include "console/console.h"
#include "console/visible.h"
#include "drill/bank.h"
#include "drill/results.h"
#include "shell/globals.h"
#include "shell/program.h"

namespace {

constexpr char kUsage[] =
    "usage: lurmeta [--window] [--bank DIR] [--no-record] [--review | --results] | --help | --version\n";
constexpr char kHelp[] =
    "usage: lurmeta [--window] [--bank DIR] [--no-record] [--review | --results] | --help | --version\n"
    "\n"
    "Lurmeta drills the English matriculation exam: three practice sections and fifteen exams,\n"
    "in Hebrew, on a terminal of at least 80 columns and 25 rows with a UTF-8 locale, or with\n"
    "--window in a window of its own (Alt+Enter: full screen). Started with no terminal but a\n"
    "display, as from a desktop launcher, it opens the window.\n"
    "It reads its questions from xr.dat and xr.ind in the current directory, or from the bank\n"
    "installed with it (share/lurmeta beside the program's bin directory) when neither file is\n"
    "there. Esc at the main menu ends it.\n"
    "\n"
    "  --bank DIR   read both files from DIR instead; a file missing there is an error\n"
    "\n"
    "The environment variable LURMETA_BANK names such a directory too; --bank wins over it.\n"
    "\n"
    "Every practice answer and every exam grade is added to a record of results,\n"
    "$XDG_STATE_HOME/lurmeta/results.tsv (~/.local/state/lurmeta/results.tsv by default).\n"
    "  --results    print a summary of the record and exit (in Hebrew; in English when the\n"
    "               locale is an English one, as LANG=en_GB.UTF-8)\n"
    "  --review     practise what you missed: the questions the record has due, then a summary;\n"
    "               a question missed comes back the next day, and after each right answer in a\n"
    "               review 3, 7 and 21 days later, then no more. Esc leaves, as in a section.\n"
    "  --no-record  drill without writing the record (so does LURMETA_RECORD=0)\n"
    "\n"
    "Exit status: 0 after Esc at the main menu or the end of a review, 1 when the question bank\n"
    "cannot be used, 2 for a wrong argument, a terminal it cannot use (none, TERM dumb, not\n"
    "UTF-8) or a window that cannot be opened, 255 after Ctrl-C. Closing the window ends it as\n"
    "SIGTERM does; a display that goes away ends it as SIGHUP does, as a lost terminal.\n";

// What the command line asks for.
struct Arguments {
    std::string bank;        // --bank DIR (or --bank=DIR, once)
    bool no_record = false;  // --no-record
    bool results = false;    // --results
    bool review = false;     // --review
    bool window = false;     // --window
};

// Reads the arguments into args; what is wrong with them, if anything.
std::optional<std::string> wrong_arguments(int argc, char** argv, Arguments& args) {
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        if (arg == "--no-record" || arg == "--results" || arg == "--window" || arg == "--review") {
            bool& flag = arg == "--results"  ? args.results
                         : arg == "--window" ? args.window
                         : arg == "--review" ? args.review
                                             : args.no_record;
            if (flag) return "'" + std::string(arg) + "' is given twice";
            flag = true;
            if (args.results && args.no_record) return "'--results' and '--no-record' do not go together";
            if (args.results && args.review) return "'--results' and '--review' do not go together";
            continue;
        }
        if (arg == "--bank") {
            if (i + 1 == argc) return "'--bank' needs a directory";
            value = argv[++i];
        } else if (arg.starts_with("--bank=")) {
            value = arg.substr(7);
        } else if (arg == "--help" || arg == "--version") {
            return std::string(arg) + " takes no arguments, not '" + argv[i == 1 ? 2 : 1] + "'";
        } else {
            return "unknown argument '" + std::string(arg) + "'";
        }
        if (given) return "'--bank' is given twice";
        if (value.empty()) return "'--bank' needs a directory, not an empty name";
        args.bank = value;
        given = true;
    }
    return std::nullopt;
}

// The program's own path: /proc/self/exe, else argv[0] as the shell found it (on PATH when it
// names no directory); "" when neither says.
std::filesystem::path own_path(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe;
    std::string_view name = argv0 ? argv0 : "";
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) return fs::weakly_canonical(fs::path(name), ec);
    const char* path = std::getenv("PATH");
    for (std::string_view dirs = path ? path : ""; !dirs.empty();) {
        std::size_t colon = std::min(dirs.find(':'), dirs.size());
        fs::path candidate = fs::path(dirs.substr(0, colon).empty() ? "." : dirs.substr(0, colon)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return fs::weakly_canonical(candidate, ec);
        dirs.remove_prefix(std::min(colon + 1, dirs.size()));
    }
    return {};
}

// The bank installed with the program: beside its bin directory as the installation lays it out
// (so an installation moved to another prefix keeps its bank), else where it was configured.
std::string installed_bank(const char* argv0) {
    std::filesystem::path exe = own_path(argv0);
    if (!exe.empty()) {
        std::filesystem::path beside = (exe.parent_path() / LURMETA_DATADIR_FROM_BIN).lexically_normal();
        if (access((beside / "xr.dat").c_str(), F_OK) == 0 || access((beside / "xr.ind").c_str(), F_OK) == 0)
            return beside.string();
    }
    return LURMETA_DATADIR;
}

// Exits with code once what went to standard output is written; a full disk or a closed output
// is said, with exit 2.
int written(int code) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    std::fprintf(stderr, "lurmeta: standard output: cannot be written: %s\n", std::strerror(errno));
    return 2;
}

// Says on standard error what went wrong in the run, and ends as it ended: by its signal, or with
// its code.
int report_end(int code, int signal, const std::vector<std::string>& problems) {
    // Standard error may be a pipe whose reader is gone: the messages are then lost, but the exit
    // code still says what happened (SIGPIPE would end the program with nothing said at all).
    if (!problems.empty() || !drill::RECORDFAILURE.empty()) std::signal(SIGPIPE, SIG_IGN);
    // Paths from outside (--bank, LURMETA_BANK, XDG_STATE_HOME) are shown with their control
    // characters made visible, so that no escape sequence in a name reaches the terminal.
    for (const auto& p : problems) std::fprintf(stderr, "lurmeta: %s\n", console::visible(p).c_str());
    if (!drill::RECORDFAILURE.empty())
        std::fprintf(stderr, "lurmeta: results not recorded: %s\n", console::visible(drill::RECORDFAILURE).c_str());
    if (signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return code;
}

// The drill itself, in a window when asked for, or when there is no terminal to run on but a
// display (started from a desktop launcher); else on the terminal.
int run_drill(bool window_asked) {
    const bool on_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    const bool in_window = window_asked || (!on_terminal && window::Window::display_named());

    std::optional<terminal::Terminal> terminal;
    std::optional<window::Window> window;
    console::Backend* backend = nullptr;
    try {
        if (in_window) {
            backend = &window.emplace();
        } else {
            backend = &terminal.emplace();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", console::visible(e.what()).c_str());
        return 2;
    }

    const auto [code, signal, problems] = shell::RUN(*backend);
    if (terminal) terminal->finish(console::screen());
    terminal.reset();  // the terminal as it was found, before anything more is said
    window.reset();
    return report_end(code, signal, problems);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return written(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("lurmeta " LURMETA_VERSION "\n", stdout);
        return written(0);
    }
    Arguments args;
    if (auto wrong = wrong_arguments(argc, argv, args)) {
        std::fprintf(stderr, "lurmeta: %s\n%s", console::visible(*wrong).c_str(), kUsage);
        return 2;
    }
    std::string bank = args.bank;
    if (const char* from_env = std::getenv("LURMETA_BANK"); bank.empty() && from_env) bank = from_env;
    drill::BANKDIR = bank;
    drill::INSTALLEDBANK = installed_bank(argc > 0 ? argv[0] : nullptr);
    if (args.results) {
        try {
            drill::OPENBANK();  // the bank in use, for the first lines of the questions missed
        } catch (const drill::BankError&) {}
        std::fputs(drill::print_results(drill::results_path()).c_str(), stdout);
        return written(0);
    }
    const char* record = std::getenv("LURMETA_RECORD");
    drill::RECORDING = !args.no_record && !(record && std::strcmp(record, "0") == 0);
    shell::REVIEWRUN = args.review;
    return run_drill(args.window);
}
