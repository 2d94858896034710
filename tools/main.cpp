// lurmeta-bank: compiles, checks, shows and dumps Lurmeta question banks.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "backends/terminal/renderer.h"
#include "tools/cli.h"

namespace {

// Standard output, buffered, keeping the error of the first write that fails: a full disk or a
// closed output is a failure like any other write, and is said as one.
class Output : public std::streambuf {
public:
    Output() { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (c != traits_type::eof()) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override {
        for (char* at = pbase(); at < pptr() && !error_;) {
            ssize_t n = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                error_ = errno;
            else
                at += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ ? -1 : 0;
    }

private:
    char buffer_[65536];
    int error_ = 0;
};

// The shipped bank: beside the bin directory as an installation lays it out, or the build's own
// when the tool runs from its build directory, or else where it was configured to be installed.
std::string shipped_bank() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = (exe.parent_path() / LURMETA_DATADIR_FROM_BIN).lexically_normal();
        if (fs::exists(beside / "xr.ind", ec)) return beside.string();
        if (fs::equivalent(exe.parent_path(), LURMETA_BUILD_TOOLS, ec)) return LURMETA_BUILD_BANK;
    }
    return LURMETA_DATADIR;
}

}  // namespace

int main(int argc, char** argv) {
    banktool::Terminal terminal;
    terminal.is_terminal = isatty(STDOUT_FILENO) == 1;
    terminal.truecolor = terminal::truecolor_terminal();
    terminal.shipped_bank = shipped_bank();
    Output output;
    std::ostream out(&output);
    const int code = banktool::run(std::vector<std::string>(argv + 1, argv + argc), out, std::cerr, terminal);
    out.flush();
    if (output.error()) {
        std::cerr << "lurmeta-bank: standard output: cannot be written: " << std::strerror(output.error()) << "\n";
        return 2;
    }
    return code;
}
