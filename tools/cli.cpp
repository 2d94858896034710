// The commands of lurmeta-bank: arguments in, files read and written, problems reported.
#include "tools/cli.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

#include "drill/bank.h"
#include "drill/layout.h"
#include "tools/bankcheck.h"
#include "tools/compile.h"
#include "tools/dump.h"
#include "tools/show.h"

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

bool read_source(const std::string& path, std::string& bytes, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        err << "lurmeta-bank: " << path << ": cannot be read\n";
        return false;
    }
    return true;
}

int build_command(const std::vector<std::string>& args, std::ostream& err) {
    std::vector<SourceFile> files;
    std::optional<std::string> dir;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 == args.size()) return usage(err, "-o needs a directory");
            dir = args[++i];
        } else {
            files.push_back({args[i], {}});
        }
    }
    if (!dir) return usage(err, "build needs -o DIR");
    if (files.empty()) return usage(err, "build needs at least one source file");
    for (SourceFile& f : files)
        if (!read_source(f.name, f.bytes, err)) return 2;

    BuildResult result = build(files);
    for (const Diagnostic& d : result.errors) err << (d.file.empty() ? "lurmeta-bank: " : "") << d.text() << "\n";
    if (!result.errors.empty()) {
        err << "lurmeta-bank: " << result.errors.size() << (result.errors.size() == 1 ? " problem" : " problems")
            << "; no bank written\n";
        return 1;
    }
    std::string error;
    if (!write_bank(*dir, result.bank, error)) {
        err << "lurmeta-bank: " << error << "\n";
        return 2;
    }
    return 0;
}

int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) return usage(err, "check takes one directory");
    Bank bank;
    std::string error;
    if (!read_bank(args[1], bank, error)) {
        err << "lurmeta-bank: " << error << "\n";
        return 2;
    }
    const auto problems = check_dir(args[1], bank);
    for (const std::string& p : problems) out << p << "\n";
    return problems.empty() ? 0 : 1;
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
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--wrong") {
            wrong = true;
        } else if (args[i] == "--answer") {
            if (i + 1 == args.size() || args[i + 1].size() != 1 || args[i + 1][0] <= ' ' || args[i + 1][0] >= 0x7F)
                return usage(err, "--answer takes one printable character");
            key = args[++i][0];
        } else {
            return usage(err, "unknown option '" + args[i] + "'");
        }
    }
    // Both files must be there: the program would fall back to the installed bank otherwise.
    Bank bank;
    std::string error;
    if (!read_bank(args[1], bank, error)) {
        err << "lurmeta-bank: " << error << "\n";
        return 2;
    }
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
        err << "lurmeta-bank: " << args[1] << ": " << e.what() << "\n";
        return 2;
    }
    return 0;
}

int dump_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> file;
    std::vector<std::string> dirs;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 == args.size()) return usage(err, "-o needs a file");
            file = args[++i];
        } else {
            dirs.push_back(args[i]);
        }
    }
    if (dirs.size() != 1) return usage(err, "dump takes one directory");
    Bank bank;
    std::string error;
    if (!read_bank(dirs[0], bank, error)) {
        err << "lurmeta-bank: " << error << "\n";
        return 2;
    }
    DumpResult result = dump(bank);
    if (file) {
        std::ofstream f(*file, std::ios::binary | std::ios::trunc);
        f << result.gift;
        f.close();
        if (!f) {
            err << "lurmeta-bank: " << *file << ": cannot be written\n";
            return 2;
        }
    } else {
        out << result.gift;
    }
    for (const std::string& note : result.notes) err << "lurmeta-bank: " << note << "\n";
    return result.notes.empty() ? 0 : 1;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    if (args.empty()) return usage(err, "no command");
    const std::string& command = args[0];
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
