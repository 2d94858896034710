// Helpers of the bank tool's tests.
#include "tests/bank_tool/support.h"

#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "console/codepage.h"
#include "tests/support/fixture_bank.h"
#include "tools/cli.h"

namespace banktest {

// Builds the inputs of the bank compiler's tests and turns its results into plain strings and
// numbers that a test can compare. A bank is made as one source file per section, with filler
// questions topping up each section's count, so that a test writes just the question it is about.
// The command line can be run in two ways that fill the same Ran: by a direct call with string
// streams, or as a child process whose output comes back through pipes.
banktool::Text make_text(std::string_view utf8) {
    banktool::Text t;
    std::size_t at = 0;
    int col = 1;
    while (at < utf8.size()) {
        char32_t c = 0xFFFD;
        // Columns count characters, not bytes: a two-byte Hebrew letter followed by 'a' gives
        // columns 1 and 2. A malformed sequence takes one column as U+FFFD, whatever the failed
        // call left in c.
        if (!console::next_utf8(utf8, at, c)) c = 0xFFFD;
        t.push(c, {1, col++});
    }
    return t;
}

std::string glyphs(std::string_view cp862) { return console::cp862_to_utf8(cp862); }

std::vector<std::string> glyphs(const std::vector<banktool::Line>& lines) {
    std::vector<std::string> out;
    for (const banktool::Line& l : lines) out.push_back(glyphs(l.bytes));
    return out;
}

std::string filler(char section, int count) {
    std::string out;
    // Only section A has words after the answer block; in other sections the block ends the
    // question.
    for (int i = 0; i < count; ++i)
        out += section == 'A' ? "::F:: Plain {=one ~two ~three ~four} text.\n\n"
                              : "::F:: Plain {=one ~two ~three ~four}\n\n";
    return out;
}

std::vector<banktool::SourceFile> around(char section, const std::string& text, int questions_in_text) {
    std::vector<banktool::SourceFile> files;
    for (const banktool::Section& s : banktool::kSections) {
        std::string head = std::string("$CATEGORY: ") + s.name + "\n\n";
        // The filler shrinks by the questions that text holds, keeping the section's total: with a
        // count of 10 and 2 in text, 8 follow.
        if (s.name == section)
            files.push_back({"t.gift", head + text + "\n\n" + filler(s.name, s.count - questions_in_text)});
        else
            files.push_back({std::string(1, static_cast<char>(s.name + 32)) + ".gift", head + filler(s.name, s.count)});
    }
    return files;
}

std::vector<std::string> messages(const std::vector<banktool::Diagnostic>& errors) {
    std::vector<std::string> out;
    for (const banktool::Diagnostic& d : errors) out.push_back(d.text());
    return out;
}

std::string read_file(const std::string& path) {
    if (access(path.c_str(), R_OK) != 0) throw std::runtime_error("cannot read " + path);
    return fixture::read_file(path);
}

std::vector<banktool::SourceFile> shipped_sources() {
    std::vector<banktool::SourceFile> out;
    for (const char* name : {"a.gift", "b.gift", "c.gift"})
        out.push_back({name, read_file(std::string(LURMETA_BANK_SOURCES) + "/" + name)});
    return out;
}

Ran run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Ran r;
    banktool::Terminal terminal;
    terminal.shipped_bank = LURMETA_SHIPPED_BANK;
    r.code = banktool::run(args, out, err, terminal);
    r.out = out.str();
    r.err = err.str();
    return r;
}

Ran run_program(const std::string& program, const std::vector<std::string>& args, const std::string& stdout_path) {
    int out[2], err[2];
    // Close-on-exec shuts the child's pipe ends at execv; the copies dup2 makes do not inherit the
    // flag, so they stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must not change before execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int to =
            stdout_path.empty() ? out[1] : open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (to < 0 || dup2(to, STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end, its own reads would never see end of file.
    close(out[1]);
    close(err[1]);
    Ran r;
    // Output is drained before waitpid, since a child blocked on a full pipe never exits.
    const bool hung = !process::read_until_closed(out[0], err[0], 20'000, r.out, r.err);
    if (hung) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // kHung is tested first, because the SIGKILL above would otherwise show as -9.
    r.code = hung ? kHung : WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename());
    // Directory order is unspecified.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace banktest
