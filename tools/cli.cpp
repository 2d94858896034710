// The commands of lurmeta-bank: arguments in, files read and written, problems reported.
#include "tools/cli.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "drill/bank.h"
#include "drill/layout.h"
#include "tools/bankcheck.h"
#include "tools/compile.h"
#include "tools/dump.h"
#include "tools/show.h"
#include "tools/util.h"

namespace banktool {
namespace {

constexpr char kUsage[] =
    "usage: lurmeta-bank build SOURCE... -o DIR\n"
    "       lurmeta-bank check DIR\n"
    "       lurmeta-bank show DIR N [--answer KEY | --wrong]\n"
    "       lurmeta-bank dump DIR [-o FILE]\n"
    "       lurmeta-bank --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "build  compiles GIFT source files into DIR/xr.dat and DIR/xr.ind; nothing is written while\n"
    "       any problem remains, and each problem is named by file, line and column\n"
    "check  names every problem of the bank in DIR, one line each, with its question\n"
    "show   shows question N (1 to 120) of the bank in DIR as the drill draws it, before and\n"
    "       after the answer: the correct letter, the key given with --answer, or with --wrong\n"
    "       a wrong letter\n"
    "dump   writes the bank in DIR as GIFT source, to standard output or FILE\n"
    "\n"
    "Exit status: 0 done; 1 problems found, or a dump that will not build back the same;\n"
    "2 wrong arguments or a file that cannot be read or written.\n";

int usage(std::ostream& err, const std::string& why) {
    err << "lurmeta-bank: " << why << "\n" << kUsage;
    return 2;
}

int cannot(std::ostream& err, const std::string& error) {
    err << "lurmeta-bank: " << error << "\n";
    return 2;
}

// The words of a command: its operands, and the value of its one option -o (given at most once,
// never empty). An unknown option is an error, named as the user wrote it.
struct Words {
    std::vector<std::string> operands;
    std::optional<std::string> output;
};
std::optional<std::string> read_words(const std::vector<std::string>& args, const char* what, Words& w) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o") {
            if (i + 1 == args.size()) return std::string("-o needs ") + what;
            const std::string& value = args[++i];
            if (value.empty()) return std::string("-o '': an empty name is not ") + what;
            if (w.output) return "-o given twice ('" + *w.output + "' and '" + value + "')";
            w.output = value;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else {
            w.operands.push_back(a);
        }
    }
    return std::nullopt;
}

int build_command(const std::vector<std::string>& args, std::ostream& err) {
    Words w;
    if (auto why = read_words(args, "a directory", w)) return usage(err, *why);
    if (!w.output) return usage(err, "build needs -o DIR");
    if (w.operands.empty()) return usage(err, "build needs at least one source file");
    std::vector<SourceFile> files;
    for (const std::string& name : w.operands) {
        files.push_back({name, {}});
        std::string error;
        if (!read_file(name, files.back().bytes, error)) return cannot(err, error);
    }

    BuildResult result = build(files);
    for (const Diagnostic& d : result.errors) err << (d.file.empty() ? "lurmeta-bank: " : "") << d.text() << "\n";
    if (result.problems) {
        err << "lurmeta-bank: " << result.problems << (result.problems == 1 ? " problem" : " problems")
            << "; no bank written\n";
        return 1;
    }
    std::string error;
    if (!write_bank(*w.output, result.bank, error)) return cannot(err, error);
    return 0;
}

int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) return usage(err, "check takes one directory");
    Bank bank;
    std::string error;
    if (!read_bank(args[1], bank, error)) return cannot(err, error);
    const auto problems = check_dir(args[1], bank);
    for (const std::string& p : problems) out << p << "\n";
    return problems.empty() ? 0 : 1;
}

// The answer that show gives: --answer KEY or --wrong, at most one of them, once.
std::optional<std::string> read_answer(const std::vector<std::string>& args, std::optional<char>& key, bool& wrong) {
    std::string given;  // the option already given
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--wrong" && a != "--answer") return "unknown option '" + a + "'";
        if (!given.empty())
            return given == a ? a + " given twice" : given + " and " + a + " cannot be given together";
        given = a;
        if (a == "--wrong") {
            wrong = true;
            continue;
        }
        if (i + 1 == args.size() || args[i + 1].size() != 1 || args[i + 1][0] <= ' ' || args[i + 1][0] >= 0x7F)
            return std::string("--answer takes one printable character") +
                   (i + 1 == args.size() ? "" : ", not '" + args[i + 1] + "'");
        key = args[++i][0];
    }
    return std::nullopt;
}

int show_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    if (args.size() < 3) return usage(err, "show takes a directory and a question number");
    int n = 0;
    const std::string& number = args[2];
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc{} || end != number.data() + number.size() || n < drill::kFirstQuestion || n > drill::kLastQuestion)
        return usage(err, "'" + number + "' is not a question number from 1 to 120");
    std::optional<char> key;
    bool wrong = false;
    if (auto why = read_answer(args, key, wrong)) return usage(err, *why);
    // Both files must be there: the program would fall back to the installed bank otherwise.
    Bank bank;
    std::string error;
    if (!read_bank(args[1], bank, error)) return cannot(err, error);
    try {
        Shown s = show(args[1], n, key, wrong);
        out << "question " << n << ", waiting for the answer:\n"
            << screen_text(s.before, terminal.is_terminal, terminal.truecolor) << "question " << n << ", answered "
            << s.key << " (" << (s.right ? "right" : "wrong") << "):\n"
            << screen_text(s.after, terminal.is_terminal, terminal.truecolor);
    } catch (const drill::BankError& e) {
        for (const std::string& p : e.problems) err << "lurmeta-bank: " << p << "\n";
        return 1;
    } catch (const std::exception& e) {
        return cannot(err, args[1] + ": " + e.what());
    }
    return 0;
}

int dump_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Words w;
    if (auto why = read_words(args, "a file", w)) return usage(err, *why);
    if (w.operands.size() != 1) return usage(err, "dump takes one directory");
    Bank bank;
    std::string error;
    if (!read_bank(w.operands[0], bank, error)) return cannot(err, error);
    DumpResult result = dump(bank);
    if (w.output) {
        errno = 0;
        std::ofstream f(*w.output, std::ios::binary | std::ios::trunc);
        f << result.gift;
        f.close();
        if (!f) return cannot(err, *w.output + ": cannot be written" + (errno ? std::string(": ") + std::strerror(errno) : ""));
    } else {
        out << result.gift << std::flush;  // before the notes on standard error
    }
    for (const std::string& note : result.notes) err << "lurmeta-bank: " << note << "\n";
    return result.notes.empty() ? 0 : 1;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    if (args.empty()) return usage(err, "no command");
    const std::string& command = args[0];
    if ((command == "--help" || command == "--version") && args.size() > 1)
        return usage(err, command + " takes no arguments, not '" + args[1] + "'");
    if (command == "--help") {
        out << kUsage << kHelp;
        return 0;
    }
    if (command == "--version") {
        out << "lurmeta-bank " LURMETA_VERSION "\n";
        return 0;
    }
    if (command == "build") return build_command(args, err);
    if (command == "check") return check_command(args, out, err);
    if (command == "show") return show_command(args, out, err, terminal);
    if (command == "dump") return dump_command(args, out, err);
    return usage(err, "unknown command '" + command + "'");
}

}  // namespace banktool
