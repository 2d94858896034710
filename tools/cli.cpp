// The commands of lurmeta-bank: arguments in, files read and written, problems reported.
#include "tools/cli.h"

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

#include "drill/bank.h"
#include "drill/layout.h"
#include "tools/bankcheck.h"
#include "tools/compile.h"
#include "tools/dump.h"
#include "tools/gift.h"
#include "tools/show.h"
#include "tools/util.h"

namespace banktool {
namespace {

// Printed after the message when arguments are wrong, and ahead of kHelp for --help, which is why
// kHelp opens with an empty line.
constexpr char kUsage[] =
    "usage: lurmeta-bank build SOURCE... -o DIR [--strict] [--encoding windows-1255]\n"
    "       lurmeta-bank check DIR | SOURCE... [--strict] [--encoding windows-1255]\n"
    "       lurmeta-bank show DIR | SOURCE... N [--answer KEY | --wrong] [--encoding windows-1255]\n"
    "       lurmeta-bank dump DIR [-o FILE]\n"
    "       lurmeta-bank json SOURCE... [--encoding windows-1255]\n"
    "       lurmeta-bank --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "build  compiles GIFT source files into DIR/xr.dat and DIR/xr.ind; nothing is written while\n"
    "       any problem remains, and each problem is named by file, line and column; warnings\n"
    "       do not stop it, unless --strict is given\n"
    "check  names every problem of the bank in DIR, one line each, with its question; or of\n"
    "       the sources, as build would, without writing anything\n"
    "show   shows question N (1 to 120) of the bank in DIR, or of the sources (which may hold\n"
    "       one section only), as the drill draws it, before and after the answer: the correct\n"
    "       letter, the key given with --answer, or with --wrong a wrong letter\n"
    "dump   writes the bank in DIR as GIFT source, to standard output or FILE\n"
    "json   writes the questions of the sources as they are read, as JSON\n"
    "--encoding windows-1255  reads sources in the legacy Hebrew encoding instead of UTF-8\n"
    "\n"
    "Exit status: 0 done; 1 problems found, or a dump that will not build back the same;\n"
    "2 wrong arguments or a file that cannot be read or written.\n";

// Returns the exit status, so that a command can say what is wrong and leave in one statement.
int usage(std::ostream& err, const std::string& why) {
    err << "lurmeta-bank: " << why << "\n" << kUsage;
    return 2;
}

// Gives the same status as usage but without the usage text, for a failure that lies in the files
// or their contents and not in the form of the command.
int cannot(std::ostream& err, const std::string& error) {
    err << "lurmeta-bank: " << error << "\n";
    return 2;
}

// The words of a command: its operands, and the value of its one option -o (given at most once,
// never empty). An unknown option is an error, named as the user wrote it.
struct Words {
    // In the order given. For show the last one is the question number, which show_command takes
    // off before it treats the rest as sources.
    std::vector<std::string> operands;
    // Unset when -o was not given: build insists on it, while check and json refuse it.
    std::optional<std::string> output;
    // Holds "windows-1255" even when the user wrote cp1255 or used capitals, so readers need only
    // ask whether it is empty.
    std::string encoding;  // of the sources: "" for UTF-8
    bool strict = false;   // warnings are problems
};
// The encodings that sources may be read in, by the names they are given.
constexpr const char* kWindows1255[] = {"windows-1255", "cp1255"};

// Reads --encoding NAME and --strict at args[i], where a command takes them; false when args[i] is
// neither. A wrong encoding sets why.
bool source_option(const std::vector<std::string>& args, std::size_t& i, Words& w, std::optional<std::string>& why) {
    // The result says only that args[i] was one of these options. A missing or unknown encoding
    // name also returns true, so the caller must look at why before it goes on.
    const std::string& a = args[i];
    if (a == "--strict") {
        w.strict = true;
        return true;
    }
    if (a != "--encoding") return false;
    if (i + 1 == args.size()) {
        why = "--encoding needs a name: utf-8 or windows-1255";
        return true;
    }
    // Steps i onto the name, so that the caller's loop does not take it for an operand. The name
    // is copied, and the error below can still quote it as the user wrote it.
    std::string name = args[++i];
    // tolower is undefined for a negative value, which a plain char above 0x7F may be; hence the
    // cast.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A later --encoding replaces an earlier one, so naming utf-8 after windows-1255 goes back to
    // UTF-8.
    if (name == "utf-8" || name == "utf8")
        w.encoding.clear();
    else if (name == kWindows1255[0] || name == kWindows1255[1])
        w.encoding = kWindows1255[0];
    else
        why = "unknown encoding '" + args[i] + "': give utf-8 or windows-1255";
    return true;
}

// Returns the error to show, or nothing when the words are good. what completes the messages about
// -o with the kind of value the command wants.
std::optional<std::string> read_words(const std::vector<std::string>& args, const char* what, Words& w, bool sources = false) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> why;
        // Tried only for commands that read sources; for dump, --encoding and --strict fall
        // through and are refused as unknown.
        if (sources && source_option(args, i, w, why)) {
            if (why) return why;
            continue;
        }
        if (a == "-o") {
            if (i + 1 == args.size()) return std::string("-o needs ") + what;
            // The next word is the value whatever it looks like, even when it begins with a dash.
            const std::string& value = args[++i];
            if (value.empty()) return std::string("-o '': an empty name is not ") + what;
            if (w.output) return "-o given twice ('" + *w.output + "' and '" + value + "')";
            w.output = value;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: it is one character long and becomes an operand.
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

// The problems and warnings of a build, one line each; the number of problems, the warnings among
// them with --strict.
std::size_t report(const BuildResult& result, bool strict, std::ostream& to) {
    for (const Diagnostic& d : result.errors) to << (d.file.empty() ? "lurmeta-bank: " : "") << d.text() << "\n";
    // Taken by value because the message is changed for printing, while result stays as it was.
    for (Diagnostic d : result.warnings) {
        if (d.pos.line != 0) d.message = "warning: " + d.message;
        to << d.text() << "\n";
    }
    // With no problems and three warnings this is 0, and the build goes through; with --strict it
    // is 3, and the build stops.
    return result.problems + (strict ? result.warned : 0);
}

std::string problems_said(std::size_t n) { return std::to_string(n) + (n == 1 ? " problem" : " problems"); }

int build_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Words w;
    if (auto why = read_words(args, "a directory", w, true)) return usage(err, *why);
    if (!w.output) return usage(err, "build needs -o DIR");
    if (w.operands.empty()) return usage(err, "build needs at least one source file");
    std::vector<SourceFile> files;
    std::string error;
    if (!read_sources(w, files, error)) return cannot(err, error);

    BuildResult result = build(files);
    // This comes before write_bank, so a bank already in the directory is left untouched while any
    // problem is counted.
    if (const std::size_t problems = report(result, w.strict, err)) {
        err << "lurmeta-bank: " << problems_said(problems) << "; no bank written\n";
        return 1;
    }
    // A failed write gives status 2, unlike the 1 for problems in the sources.
    if (!write_bank(*w.output, result.bank, error)) return cannot(err, error);
    out << kQuestions << " questions:";
    // Section A gets a blank before it and the others a comma, which reads properly because A is
    // listed first.
    for (const Section& s : kSections) out << (s.name == 'A' ? " " : ", ") << s.name << " " << s.count;
    // back() needs a string that is not empty; read_words has refused an empty -o value.
    out << " -> " << *w.output << (w.output->back() == '/' ? "" : "/") << "\n";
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

int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Words w;
    // read_words accepts -o for every command, so it is refused here with a message of its own.
    if (auto why = read_words(args, "", w, true); why || w.output) return usage(err, why ? *why : "check takes no -o");
    if (w.operands.empty()) return usage(err, "check takes one directory, or source files");
    if (!names_bank(w.operands)) {
        std::vector<SourceFile> files;
        std::string error;
        if (!read_sources(w, files, error)) return cannot(err, error);
        // The problems go to standard output, since they are what check was asked for; build sends
        // the same report to standard error.
        return report(build(files), w.strict, out) ? 1 : 0;
    }
    // A directory takes no options: "check DIR --strict" has three words and is refused. After
    // this test args[1] is the directory.
    if (args.size() != 2) return usage(err, "check takes one directory");
    Bank bank;
    std::string error;
    // A bank that cannot be read ends with status 2 before any check; problems inside a bank that
    // can be read give 1.
    if (!read_bank(args[1], bank, error)) return cannot(err, error);
    const auto problems = check_dir(args[1], bank);
    for (const std::string& p : problems) out << p << "\n";
    return problems.empty() ? 0 : 1;
}

// The words of show: its operands, the answer (--answer KEY or --wrong, at most one of them,
// once) and the encoding of sources.
std::optional<std::string> read_show(const std::vector<std::string>& args, Words& w, std::optional<char>& key, bool& wrong) {
    std::string given;  // the answer option already given
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string> why;
        // Only --encoding is handed on. --strict does not match and is refused below as an unknown
        // option.
        if (a == "--encoding" && source_option(args, i, w, why)) {
            if (why) return why;
            continue;
        }
        if (a.size() > 1 && a[0] == '-' && a != "--wrong" && a != "--answer") return "unknown option '" + a + "'";
        if (a != "--wrong" && a != "--answer") {
            w.operands.push_back(a);
            continue;
        }
        // One variable serves both rules: the same option again is "given twice", and the other
        // one cannot be combined with it.
        if (!given.empty())
            return given == a ? a + " given twice" : given + " and " + a + " cannot be given together";
        given = a;
        if (a == "--wrong") {
            wrong = true;
            continue;
        }
        // The missing value is tested first, so args[i + 1] is read only when it exists. One byte
        // from '!' to '~' passes. A byte from 0x80 up fails on either kind of char: when signed it
        // is negative and below the blank, when unsigned it is above 0x7F. A Hebrew letter in
        // UTF-8 is two bytes and fails on size.
        if (i + 1 == args.size() || args[i + 1].size() != 1 || args[i + 1][0] <= ' ' || args[i + 1][0] >= 0x7F)
            return std::string("--answer takes one printable character") +
                   (i + 1 == args.size() ? "" : ", not '" + args[i + 1] + "'");
        key = args[++i][0];
    }
    return std::nullopt;
}

// Plain questions that stand in for the ones the sources leave out, so that a question of one
// section can be shown in a whole bank.
constexpr const char* kStandIns[] = {"::F:: Plain {=one#. ~two ~three ~four} text.\n\n", "::F:: Plain {=one ~two ~three ~four}\n\n",
                                     "::F:: Plain {=one ~two ~three ~four}\n\n"};

// The bank that sources give, the questions they leave out filled in, in a directory of its own
// (removed when this goes); false with the problems said on err and the exit code in code.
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
bool preview_bank(const Words& w, int n, Preview& preview, std::ostream& err, int& code) {
    std::vector<SourceFile> files;
    std::string error;
    // The code is set ahead of the steps it belongs to: 2 while files are being read, 1 from the
    // parsing on, and 2 again where a later step cannot be carried out.
    code = 2;
    // cannot writes the message and the comma drops its status; the caller takes the status from
    // code.
    if (!read_sources(w, files, error)) return cannot(err, error), false;
    Parser parser;
    for (const SourceFile& f : files) parser.parse(f.name, f.bytes);
    code = 1;
    if (!parser.errors.empty()) {
        for (const Diagnostic& d : parser.errors) err << d.text() << "\n";
        return false;
    }
    // A first of 0 means that no question has been seen, which works because question numbers
    // start at 1.
    int first = 0, last = 0, have[3] = {};
    for (const SourceQuestion& q : parser.questions) {
        if (!first || q.number < first) first = q.number;
        last = std::max(last, q.number);
        // section_named gives a pointer into kSections, so the difference is the section's index,
        // 0 to 2, matching have and kStandIns.
        ++have[section_named(q.section) - kSections];
    }
    if (std::none_of(parser.questions.begin(), parser.questions.end(), [&](const SourceQuestion& q) { return q.number == n; })) {
        code = 2;
        return cannot(err, "question " + std::to_string(n) + " is not in the sources" +
                               (first ? ", which hold questions " + std::to_string(first) + " to " + std::to_string(last) : "")),
               false;
    }
    for (std::size_t s = 0; s < 3; ++s) {
        std::string text = std::string("$CATEGORY: ") + kSections[s].name + "\n\n";
        for (int k = have[s]; k < kSections[s].count; ++k) text += kStandIns[s];
        files.push_back({"(the questions left out)", text});
    }
    BuildResult result = build(files);
    // Warnings are printed but do not stop the preview, as strict is false here.
    if (report(result, false, err)) return false;
    // mkdtemp writes the real name over the six X's, so it needs this string's own writable
    // buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "lurmeta-bank-show.XXXXXX").string();
    if (!mkdtemp(dir.data())) return cannot(err, "a temporary directory cannot be made: " + std::string(std::strerror(errno))), code = 2, false;
    // Handed over before the bank is written, so that the directory is removed even when
    // write_bank fails.
    preview.dir = dir;
    if (!write_bank(dir, result.bank, error)) return cannot(err, error), code = 2, false;
    return true;
}

int show_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal) {
    Words w;
    std::optional<char> key;
    bool wrong = false;
    if (auto why = read_show(args, w, key, wrong)) return usage(err, *why);
    if (w.operands.size() < 2) return usage(err, "show takes a directory (or source files) and a question number");
    int n = 0;
    const std::string number = w.operands.back();
    // Taken off so that names_bank and preview_bank see only the directory or the sources.
    w.operands.pop_back();
    // The number must use up the whole word: "12x" stops at the x and is refused, as is "+12",
    // because from_chars takes no plus sign. A number too large for an int sets ec.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc{} || end != number.data() + number.size() || n < drill::kFirstQuestion || n > drill::kLastQuestion)
        return usage(err, "'" + number + "' is not a question number from 1 to 120");
    // Declared out here because its destructor removes the directory, which must still exist while
    // show reads the bank from it.
    Preview preview;
    std::string dir = w.operands.front();
    if (names_bank(w.operands)) {
        // Both files must be there: the program would fall back to the installed bank otherwise.
        Bank bank;
        std::string error;
        if (!read_bank(dir, bank, error)) return cannot(err, error);
    } else {
        int code = 0;
        // preview_bank has already said what went wrong; only its status is passed on.
        if (!preview_bank(w, n, preview, err, code)) return code;
        dir = preview.dir;
    }
    try {
        // With neither --answer nor --wrong, key is unset and wrong is false, which asks for the
        // correct letter. s.key below is the key that was in fact used.
        Shown s = show(dir, n, key, wrong);
        out << "question " << n << ", waiting for the answer:\n"
            << screen_text(s.before, terminal.is_terminal, terminal.truecolor) << "question " << n << ", answered "
            << s.key << " (" << (s.right ? "right" : "wrong") << "):\n"
            << screen_text(s.after, terminal.is_terminal, terminal.truecolor);
    } catch (const drill::BankError& e) {
        // Problems found in the bank itself give status 1, one line each; any other exception
        // counts as something that could not be done and gives 2.
        for (const std::string& p : e.problems) err << "lurmeta-bank: " << p << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Names what the user typed, since dir may by now be the temporary directory.
        return cannot(err, w.operands.front() + ": " + e.what());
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
        // Cleared so that a code left by an earlier call is not given as the reason. When the
        // stream fails without setting errno, the message goes without one.
        errno = 0;
        // An existing file is emptied at once. Binary mode keeps the bytes as dump made them.
        std::ofstream f(*w.output, std::ios::binary | std::ios::trunc);
        f << result.gift;
        // Closing writes out what is still buffered, so the test after it covers opening, writing
        // and closing together; tested earlier, it could miss a full disk.
        f.close();
        if (!f) return cannot(err, *w.output + ": cannot be written" + (errno ? std::string(": ") + std::strerror(errno) : ""));
    } else {
        out << result.gift << std::flush;  // before the notes on standard error
    }
    // The source has been written in full by now. Notes do not hold it back, but they turn the
    // status into 1.
    for (const std::string& note : result.notes) err << "lurmeta-bank: " << note << "\n";
    return result.notes.empty() ? 0 : 1;
}

// A string as JSON.
std::string json(std::u32string_view s) {
    std::string out = "\"";
    for (char32_t c : s) {
        // A quote or backslash gets a backslash before it and a line end becomes \n. Other
        // characters from 0x20 up, Hebrew among them, go out as plain UTF-8.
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
    // args begins with the command, not with the program's name; -h is turned into --help here, so
    // the tests below know one spelling.
    const std::string command = args[0] == "-h" ? "--help" : args[0];
    if ((command == "--help" || command == "--version") && args.size() > 1)
        return usage(err, command + " takes no arguments, not '" + args[1] + "'");
    if (command == "--help") {
        out << kUsage << kHelp;
        return 0;
    }
    if (command == "--version") {
        // The version is joined to the text as adjacent string literals, so LURMETA_VERSION must
        // be defined as a quoted string.
        out << "lurmeta-bank " LURMETA_VERSION "\n";
        return 0;
    }
    // Each command gets args whole, with its own name still at index 0, which is why the option
    // loops start at 1.
    if (command == "build") return build_command(args, out, err);
    if (command == "check") return check_command(args, out, err);
    if (command == "show") return show_command(args, out, err, terminal);
    if (command == "dump") return dump_command(args, out, err);
    if (command == "json") return json_command(args, out, err);
    return usage(err, "unknown command '" + command + "'");
}

}  // namespace banktool
