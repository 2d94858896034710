// The commands of lurmeta-bank: arguments in, files read and written, problems reported.
#include "tools/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "console/codepage.h"
#include "console/visible.h"
#include "drill/bank.h"
#include "drill/exam.h"
#include "drill/section_bounds.h"
#include "tools/bankcheck.h"
#include "tools/compile.h"
#include "tools/dump.h"
#include "tools/gift.h"
#include "tools/show.h"
#include "tools/util.h"

namespace banktool {
namespace {

constexpr char kUsage[] =
    "usage: lurmeta-bank build SOURCE... -o DIR [--base DIR | --no-base] [--strict] [--encoding windows-1255]\n"
    "       lurmeta-bank check DIR | SOURCE... [--base DIR | --no-base] [--strict] [--encoding windows-1255]\n"
    "       lurmeta-bank show DIR | SOURCE... N [--answer KEY | --wrong] [--base DIR] [--encoding windows-1255]\n"
    "       lurmeta-bank show DIR | SOURCE... --exams [--base DIR] [--encoding windows-1255]\n"
    "       lurmeta-bank dump DIR [-o FILE]\n"
    "       lurmeta-bank json SOURCE... [--encoding windows-1255]\n"
    "       lurmeta-bank --help | --version\n";

constexpr char kHelp[] = "\n"
                         "build  compiles GIFT source files into DIR/xr.dat and DIR/xr.ind; nothing is written while\n"
                         "       any problem remains, and each problem is named by file, line and column; warnings\n"
                         "       do not stop it, unless --strict is given\n"
                         "check  names every problem of the bank in DIR, one line each, with its question; or of\n"
                         "       the sources, as build would, without writing anything\n"
                         "show   shows question N (1 to 120) of the bank in DIR, or of the sources, as the drill\n"
                         "       draws it, before and after the answer: the correct letter, the key given with\n"
                         "       --answer, or with --wrong a wrong letter; with --exams, lists the 15 exams and the\n"
                         "       first line of each of their questions\n"
                         "dump   writes the bank in DIR as GIFT source, to standard output or FILE\n"
                         "json   writes the questions of the sources as they are read, as JSON\n"
                         "--encoding windows-1255  reads sources in the legacy Hebrew encoding instead of UTF-8\n"
                         "\n"
                         "Sources may hold only some questions: a question titled Q<number> is that question, any\n"
                         "other the one after the question before it in its section (the first of a section is\n"
                         "its first question: 1, 31 or 91). The questions they leave out come from the base bank:\n"
                         "the shipped one, or the built bank in --base DIR; with --no-base every section must be\n"
                         "whole. For example, a.gift holding\n"
                         "\n"
                         "    $CATEGORY: A\n"
                         "\n"
                         "    ::Q14:: We stayed at home {~because of =because#right ~so ~unless} it was raining.\n"
                         "\n"
                         "builds, with lurmeta-bank build a.gift -o mine/, the shipped bank with question 14\n"
                         "replaced.\n"
                         "\n"
                         "Exit status: 0 done; 1 problems found, or a dump that will not build back the same;\n"
                         "2 wrong arguments or a file that cannot be read or written.\n";

int usage(std::ostream& err, const std::string& why) {
    err << "lurmeta-bank: " << console::visible(why) << "\n" << kUsage;
    return 2;
}

int cannot(std::ostream& err, const std::string& error) {
    err << "lurmeta-bank: " << console::visible(error) << "\n";  // names from outside, shown with their controls
    return 2;
}

// The words of a command: its operands, and the value of its one option -o (given at most once,
// never empty). An unknown option is an error, named as the user wrote it.
struct Words {
    std::vector<std::string> operands;
    std::optional<std::string> output;
    std::string encoding;             // of the sources: "" for UTF-8
    bool strict = false;              // warnings are problems
    std::optional<std::string> base;  // the bank of the questions the sources leave out (--base)
    bool no_base = false;             // none: every section whole (--no-base)
};
// The encodings that sources may be read in, by the names they are given.
constexpr const char* kWindows1255[] = {"windows-1255", "cp1255"};

// Reads --encoding NAME and --strict at args[i], where a command takes them; false when args[i] is
// neither. A wrong encoding sets why.
bool source_option(const std::vector<std::string>& args, std::size_t& i, Words& w, std::optional<std::string>& why) {
    const std::string& a = args[i];
    if (a == "--strict") {
        w.strict = true;
        return true;
    }
    if (a == "--no-base" || a == "--base") {
        if (a == "--base" && (i + 1 == args.size() || args[i + 1].empty()))
            why = "--base needs a directory: a built bank";
        else if (a == "--base" ? w.no_base : w.base.has_value())
            why = "--base and --no-base cannot be given together";
        else if (a == "--base" && w.base)
            why = "--base given twice";
        else if (a == "--base")
            w.base = args[++i];
        else
            w.no_base = true;
        return true;
    }
    if (a != "--encoding") return false;
    if (i + 1 == args.size()) {
        why = "--encoding needs a name: utf-8 or windows-1255";
        return true;
    }
    std::string name = args[++i];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "utf-8" || name == "utf8")
        w.encoding.clear();
    else if (name == kWindows1255[0] || name == kWindows1255[1])
        w.encoding = kWindows1255[0];
    else
        why = "unknown encoding '" + args[i] + "': give utf-8 or windows-1255";
    return true;
}

std::optional<std::string> read_words(const std::vector<std::string>& args, const char* what, Words& w,
                                      bool sources = false) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> why;
        if (sources && source_option(args, i, w, why)) {
            if (why) return why;
            continue;
        }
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

// Reads the sources in their encoding, as UTF-8; false with the reason in error.
bool read_sources(const Words& w, std::vector<SourceFile>& files, std::string& error) {
    for (const std::string& name : w.operands) {
        // The entry is added first and its bytes are read into it. After a failure files holds
        // only part of the sources, and the callers give up without using it.
        files.push_back({name, {}});
        if (!read_file(name, files.back().bytes, error)) return false;
        // UTF-8 sources keep the bytes they were read with.
        if (w.encoding.empty()) continue;
        // The conversion goes to a string of its own, because its input is the very member that is
        // replaced afterwards.
        std::string utf8;
        if (!windows_1255_to_utf8(files.back().bytes, utf8)) {
            error = name + ": is not Windows-1255 text: it holds a byte that Windows-1255 leaves undefined";
            return false;
        }
        files.back().bytes = std::move(utf8);
    }
    return true;
}

// The base bank of sources that hold only some questions: the one given with --base, or the
// shipped one; none with --no-base, or when no shipped bank can be read. False, with the reason in
// error, when the bank given cannot be read.
bool read_base(const Words& w, const Terminal& terminal, std::optional<BaseBank>& base, std::string& error) {
    if (w.no_base || (!w.base && terminal.shipped_bank.empty())) return true;
    BaseBank b{w.base ? *w.base : "the shipped bank", {}};
    if (!read_bank(w.base ? *w.base : terminal.shipped_bank, b.bank, error)) return !w.base;
    base = std::move(b);
    return true;
}

// The problems and warnings of a build, one line each; the number of problems, the warnings among
// them with --strict. Warnings of one kind are said once, at the first, with how many more there are.
std::size_t report(const BuildResult& result, bool strict, std::ostream& to) {
    for (const Diagnostic& d : result.errors) to << (d.file.empty() ? "lurmeta-bank: " : "") << d.text() << "\n";
    std::vector<std::string> said;
    for (Diagnostic d : result.warnings) {
        if (d.kind.empty()) continue;  // a count of the ones not kept: each kind is counted whole below
        const std::size_t like = result.all_warnings.count_of(d.kind);
        if (std::find(said.begin(), said.end(), d.kind) != said.end()) continue;
        said.push_back(d.kind);
        if (like > 1) d.message += " (and " + std::to_string(like - 1) + " more like it, not shown)";
        if (d.pos.line != 0) d.message = "warning: " + d.message;
        to << d.text() << "\n";
    }
    return result.problems + (strict ? result.warned : 0);
}

// Question numbers as runs: "1 to 5, 14, 15, 31".
std::string runs_of(const std::vector<int>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t k = i;
        while (k + 1 < numbers.size() && numbers[k + 1] == numbers[k] + 1) ++k;
        if (k < i + 2) k = i;  // two in a row are said as two
        out +=
            (out.empty() ? "" : ", ") + std::to_string(numbers[i]) + (k > i ? " to " + std::to_string(numbers[k]) : "");
        i = k + 1;
    }
    return out;
}

std::string problems_said(std::size_t n) { return std::to_string(n) + (n == 1 ? " problem" : " problems"); }

int build_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const Terminal& terminal) {
    Words w;
    if (auto why = read_words(args, "a directory", w, true)) return usage(err, *why);
    if (!w.output) return usage(err, "build needs -o DIR");
    if (w.operands.empty()) return usage(err, "build needs at least one source file");
    std::vector<SourceFile> files;
    std::string error;
    std::optional<BaseBank> base;
    if (!read_sources(w, files, error) || !read_base(w, terminal, base, error)) return cannot(err, error);

    BuildResult result = build(files, base ? &*base : nullptr);
    if (const std::size_t problems = report(result, w.strict, err)) {
        err << "lurmeta-bank: " << problems_said(problems) << "; no bank written\n";
        return 1;
    }
    if (!write_bank(*w.output, result.bank, error)) return cannot(err, error);
    out << kQuestions << " questions:";
    for (const Section& s : kSections) out << (s.name == 'A' ? " " : ", ") << s.name << " " << s.count;
    out << " -> " << console::visible(*w.output) << (w.output->back() == '/' ? "" : "/");
    if (!result.from_base.empty()) {
        std::vector<int> own;
        for (int n = 1, k = 0; n <= kQuestions; ++n)
            if (k < static_cast<int>(result.from_base.size()) && result.from_base[static_cast<std::size_t>(k)] == n)
                ++k;
            else
                own.push_back(n);
        out << " (" << (own.empty() ? std::string("none") : runs_of(own)) << " from the sources, the other "
            << result.from_base.size() << " from " << base->name << ")";
    }
    out << "\n";
    return 0;
}

// Whether the operands name a bank's directory rather than source files.
bool names_bank(const std::vector<std::string>& operands) {
    // With an error code is_directory does not throw, and a path that does not exist gives false.
    // A mistyped directory name is therefore tried as a source file, and the failure to read it is
    // what the user sees.
    std::error_code ec;
    return operands.size() == 1 && std::filesystem::is_directory(operands[0], ec);
}

int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const Terminal& terminal) {
    Words w;
    if (auto why = read_words(args, "", w, true); why || w.output) return usage(err, why ? *why : "check takes no -o");
    if (w.operands.empty()) return usage(err, "check takes one directory, or source files");
    if (!names_bank(w.operands)) {
        std::vector<SourceFile> files;
        std::string error;
        std::optional<BaseBank> base;
        if (!read_sources(w, files, error) || !read_base(w, terminal, base, error)) return cannot(err, error);
        return report(build(files, base ? &*base : nullptr), w.strict, out) ? 1 : 0;
    }
    if (args.size() != 2) return usage(err, "check takes one directory");
    Bank bank;
    std::string error;
    if (!read_bank(args[1], bank, error)) return cannot(err, error);
    const auto problems = check_dir(args[1], bank);
    for (const std::string& p : problems) out << console::visible(p) << "\n";
    return problems.empty() ? 0 : 1;
}

// The words of show: its operands, the answer (--answer KEY or --wrong, at most one of them,
// once) or --exams, the base bank and the encoding of sources.
struct ShowWords {
    Words w;
    std::optional<char> key;
    bool wrong = false;
    bool exams = false;
};
std::optional<std::string> read_show(const std::vector<std::string>& args, ShowWords& s) {
    Words& w = s.w;
    std::string given;  // the answer option already given
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> why;
        if ((a == "--encoding" || a == "--base") && source_option(args, i, w, why)) {
            if (why) return why;
            continue;
        }
        const bool answer = a == "--wrong" || a == "--answer" || a == "--exams";
        if (a.size() > 1 && a[0] == '-' && !answer) return "unknown option '" + a + "'";
        if (!answer) {
            w.operands.push_back(a);
            continue;
        }
        if (!given.empty()) return given == a ? a + " given twice" : given + " and " + a + " cannot be given together";
        given = a;
        if (a == "--wrong" || a == "--exams") {
            (a == "--wrong" ? s.wrong : s.exams) = true;
            continue;
        }
        if (i + 1 == args.size() || args[i + 1].size() != 1 || args[i + 1][0] <= ' ' || args[i + 1][0] >= 0x7F)
            return std::string("--answer takes one printable character") +
                   (i + 1 == args.size() ? "" : ", not '" + args[i + 1] + "'");
        s.key = args[++i][0];
    }
    return std::nullopt;
}

// Plain questions that stand in for the ones the sources leave out when there is no base bank, so
// that a question of one section can be shown in a whole bank.
constexpr const char* kStandIns[] = {"::F:: Plain {=one#. ~two ~three ~four} text.\n\n",
                                     "::F:: Plain {=one ~two ~three ~four}\n\n",
                                     "::F:: Plain {=one ~two ~three ~four}\n\n"};
BaseBank stand_ins() {
    std::vector<SourceFile> files;
    for (std::size_t s = 0; s < 3; ++s) {
        std::string text = std::string("$CATEGORY: ") + kSections[s].name + "\n\n";
        for (int k = 0; k < kSections[s].count; ++k) text += kStandIns[s];
        files.push_back({"(the questions left out)", text});
    }
    return {"plain questions", build(files).bank};
}

// The bank that sources give, the questions they leave out from the base bank (or plain ones),
// in a directory of its own (removed when this goes); false with the problems said on err and the
// exit code in code. n, when not 0, is a question that the sources must hold. Which questions came
// from the base goes to from_base.
struct Preview {
    // Empty until the directory has been made, so that the destructor removes nothing before then.
    std::string dir;
    ~Preview() {
        // Errors of the removal go here and are dropped, since an exception leaving a destructor
        // would end the program.
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
bool preview_bank(const Words& w, const Terminal& terminal, int n, Preview& preview, std::vector<int>& from_base,
                  std::ostream& err, int& code) {
    std::vector<SourceFile> files;
    std::string error;
    std::optional<BaseBank> base;
    code = 2;
    if (!read_sources(w, files, error) || !read_base(w, terminal, base, error)) return cannot(err, error), false;
    Parser parser;
    for (const SourceFile& f : files) parser.parse(f.name, f.bytes);
    code = 1;
    if (!parser.errors.empty()) {
        for (const Diagnostic& d : parser.errors) err << d.text() << "\n";
        return false;
    }
    int first = 0, last = 0;
    for (const SourceQuestion& q : parser.questions) {
        if (!first || q.number < first) first = q.number;
        last = std::max(last, q.number);
    }
    if (n && std::none_of(parser.questions.begin(), parser.questions.end(),
                          [&](const SourceQuestion& q) { return q.number == n; })) {
        code = 2;
        return cannot(err,
                      "question " + std::to_string(n) + " is not in the sources" +
                          (first ? ", which hold questions " + std::to_string(first) + " to " + std::to_string(last)
                                 : "")),
               false;
    }
    if (!base) base = stand_ins();
    BuildResult result = build(files, &*base);
    if (report(result, false, err)) return false;
    from_base = result.from_base;
    std::string dir = (std::filesystem::temp_directory_path() / "lurmeta-bank-show.XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return cannot(err, "a temporary directory cannot be made: " + std::string(std::strerror(errno))), code = 2,
                                                                                                          false;
    preview.dir = dir;
    if (!write_bank(dir, result.bank, error)) return cannot(err, error), code = 2, false;
    return true;
}

// The fifteen exams: each one's questions, in the order it asks them, with the first line of each
// as the screen shows it; the questions that came from the base bank are marked.
int list_exams(const std::string& dir, const std::vector<int>& from_base, std::ostream& out, std::ostream& err) {
    Bank bank;
    std::string error;
    if (!read_bank(dir, bank, error)) return cannot(err, error);
    for (int exam = 1; exam <= 15; ++exam) {
        const std::vector<int16_t> questions = drill::exam_questions(exam);
        out << (exam > 1 ? "\n" : "") << "exam " << exam << ": questions "
            << runs_of(std::vector<int>(questions.begin(), questions.end())) << "\n";
        for (int16_t n : questions) {
            std::string first = "(not in the bank)";
            if (static_cast<std::size_t>(n) < bank.index.size()) {
                const drill::TXT1& r = bank.index[static_cast<std::size_t>(n)];
                first = r.T1 >= 0 && r.T1 <= r.T2 && static_cast<std::size_t>(r.T1) < bank.lines.size()
                            ? console::cp862_to_utf8(bank.lines[static_cast<std::size_t>(r.T1)].TX())
                            : "(its lines lie outside xr.dat)";
            }
            while (!first.empty() && first.back() == ' ') first.pop_back();
            const bool based = std::find(from_base.begin(), from_base.end(), n) != from_base.end();
            char number[8];
            std::snprintf(number, sizeof number, "%5d", n);
            out << number << "  " << section_of(n).name << (based ? "  (base) " : "  ") << first << "\n";
        }
    }
    return 0;
}

int show_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal) {
    ShowWords sw;
    Words& w = sw.w;
    if (auto why = read_show(args, sw)) return usage(err, *why);
    if (sw.exams ? w.operands.empty() : w.operands.size() < 2)
        return usage(err, sw.exams ? "show --exams takes a directory, or source files"
                                   : "show takes a directory (or source files) and a question number");
    int n = 0;
    if (!sw.exams) {
        const std::string number = w.operands.back();
        w.operands.pop_back();
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (ec != std::errc{} || end != number.data() + number.size() || n < drill::kFirstQuestion ||
            n > drill::kLastQuestion)
            return usage(err, "'" + number + "' is not a question number from 1 to 120");
    }
    Preview preview;
    std::vector<int> from_base;
    std::string dir = w.operands.front();
    if (names_bank(w.operands)) {
        // Both files must be there: the program would fall back to the installed bank otherwise.
        Bank bank;
        std::string error;
        if (!read_bank(dir, bank, error)) return cannot(err, error);
    } else {
        int code = 0;
        if (!preview_bank(w, terminal, n, preview, from_base, err, code)) return code;
        dir = preview.dir;
    }
    if (sw.exams) return list_exams(dir, from_base, out, err);
    try {
        Shown s = show(dir, n, sw.key, sw.wrong);
        out << "question " << n << ", waiting for the answer:\n"
            << screen_text(s.before, terminal.is_terminal, terminal.truecolor) << "question " << n << ", answered "
            << s.key << " (" << (s.right ? "right" : "wrong") << "):\n"
            << screen_text(s.after, terminal.is_terminal, terminal.truecolor);
    } catch (const drill::BankError& e) {
        for (const std::string& p : e.problems) err << "lurmeta-bank: " << console::visible(p) << "\n";
        return 1;
    } catch (const std::exception& e) {
        return cannot(err, w.operands.front() + ": " + e.what());
    }
    return 0;
}

// Writes text to dump's -o FILE: a regular file (made when it is not there), or a FIFO or device
// that someone reads; never one of the files of the bank in dir, whatever name it goes by (a link,
// a second hard link), and never a wait for a reader that is not there.
bool write_output(const std::string& path, const std::string& dir, const std::string& text, std::string& error) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        error = path + (errno == ENXIO ? std::string(": is a FIFO that nobody reads")
                                       : ": cannot be written: " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    for (const char* name : {"xr.dat", "xr.ind"}) {
        struct stat bank {};
        if (stat(path_in(dir, name).c_str(), &bank) == 0 && bank.st_dev == st.st_dev && bank.st_ino == st.st_ino) {
            error = path + ": is " + path_in(dir, name) + ", which dump reads; give another file";
            return false;
        }
    }
    if (S_ISREG(st.st_mode) && ftruncate(fd.get(), 0) != 0) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);  // a reader that is there is waited for
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd.get(), text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = path + ": cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    if (::close(fd.release()) != 0) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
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
        if (!write_output(*w.output, w.operands[0], result.gift, error)) return cannot(err, error);
    } else {
        out << result.gift << std::flush;  // before the notes on standard error
    }
    for (const std::string& note : result.notes) err << "lurmeta-bank: " << console::visible(note) << "\n";
    return result.notes.empty() ? 0 : 1;
}

// A string as JSON.
std::string json(std::u32string_view s) {
    std::string out = "\"";
    for (char32_t c : s) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;  // never invalid UTF-8 in the output
        if (c == U'"' || c == U'\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == U'\n')
            out += "\\n";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else
            out += to_utf8(std::u32string(1, c));
    }
    return out + "\"";
}

// Text as the screen has it: paragraphs joined by line ends, blanks run together and trimmed.
std::u32string shown(const Text& t) {
    std::u32string out;
    const std::vector<Text> paragraphs = t.paragraphs();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Text& p = paragraphs[i];
        // Added between paragraphs, even empty ones, so an empty paragraph in the middle leaves
        // two line ends in a row.
        if (i) out += U'\n';
        // Starts afresh in each paragraph, so blanks at the end of one do not become a space in
        // the next.
        bool blank = false;
        for (char32_t c : p.chars) {
            if (is_blank(c)) {
                blank = true;
                continue;
            }
            // A run of blanks is only remembered, and written as one space when a visible
            // character follows. That drops blanks at the end, and the tests on out drop them at
            // the start: "  one   two " gives "one two".
            if (blank && !out.empty() && out.back() != U'\n') out += U' ';
            blank = false;
            out += c;
        }
    }
    return out;
}

int json_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Words w;
    if (auto why = read_words(args, "", w, true); why || w.output) return usage(err, why ? *why : "json takes no -o");
    if (w.operands.empty()) return usage(err, "json needs at least one source file");
    std::vector<SourceFile> files;
    std::string error;
    if (!read_sources(w, files, error)) return cannot(err, error);
    Parser parser;
    for (const SourceFile& f : files) parser.parse(f.name, f.bytes);
    if (!parser.errors.empty()) {
        for (const Diagnostic& d : parser.errors) err << d.text() << "\n";
        return 1;
    }
    out << "[";
    for (std::size_t i = 0; i < parser.questions.size(); ++i) {
        const SourceQuestion& q = parser.questions[i];
        // The comma goes before each question but the first, so none is left hanging before the
        // closing bracket. The title is written with its blanks as read, while the other texts
        // pass through shown.
        out << (i ? ",\n " : "\n ") << "{\"number\": " << q.number << ", \"section\": \"" << q.section
            << "\", \"title\": " << json(q.title.chars) << ", \"text\": " << json(shown(q.stem)) << ", \"answers\": [";
        // q.right is an index into the answers, so at most one of them is marked true.
        for (std::size_t k = 0; k < q.answers.size(); ++k)
            out << (k ? ", " : "") << "{\"text\": " << json(shown(q.answers[k].text))
                << ", \"right\": " << (static_cast<int>(k) == q.right ? "true" : "false")
                << ", \"feedback\": " << json(shown(q.answers[k].feedback)) << "}";
        out << "], \"general\": " << json(shown(q.general)) << "}";
    }
    out << "\n]\n";
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    if (args.empty()) return usage(err, "no command");
    const std::string command = args[0] == "-h" ? "--help" : args[0];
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
    if (command == "build") return build_command(args, out, err, terminal);
    if (command == "check") return check_command(args, out, err, terminal);
    if (command == "show") return show_command(args, out, err, terminal);
    if (command == "dump") return dump_command(args, out, err);
    if (command == "json") return json_command(args, out, err);
    return usage(err, "unknown command '" + command + "'");
}

}  // namespace banktool
