// Fuzz target for the question bank: arbitrary xr.dat and xr.ind checked as the program opens
// them, and when the check passes, questions shown and revealed from them on the headless console.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "backends/headless/headless.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/records.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "tests/fuzz/harness.h"

namespace {

using fuzz::require;

// Every byte of a text-line record past its length is set to kPastTheLine, and the bytes below are
// taken out of what the bank puts on the screen (its lines and its answer letters), so that they
// show there only when a read leaves its line: kPastTheLine for the rest of a record, 0 for most
// memory beyond a record. The program's own texts hold neither.
constexpr uint8_t kPastTheLine = 0xFE;  // a small black square in code page 862
constexpr uint8_t kNeverFromTheBank[] = {kPastTheLine, 0x00};
constexpr char kStandIn = '?';

bool never_from_the_bank(char c) { return std::ranges::count(kNeverFromTheBank, static_cast<uint8_t>(c)) > 0; }

// Takes bytes from the front of the input.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    uint8_t byte() {
        std::string_view b = take(1);
        return b.empty() ? 0 : static_cast<uint8_t>(b[0]);
    }
    std::size_t u16() {  // little-endian
        std::size_t low = byte();
        return low | std::size_t{byte()} << 8;
    }
    std::string_view take(std::size_t n) {
        n = std::min(n, in_.size() - consumed_);
        consumed_ += n;
        return in_.substr(consumed_ - n, n);
    }
    std::string_view rest() { return take(in_.size() - consumed_); }

private:
    std::string_view in_;
    std::size_t consumed_ = 0;
};

std::string marked_lines(std::string_view dat) {
    std::string out(dat);
    for (std::size_t at = 0; at + drill::kTxtSize <= out.size(); at += drill::kTxtSize) {
        std::size_t length = std::min<std::size_t>(static_cast<uint8_t>(out[at]), 70);
        for (std::size_t k = 1; k < drill::kTxtSize; ++k) {
            char& c = out[at + k];
            if (k > length)
                c = static_cast<char>(kPastTheLine);
            else if (never_from_the_bank(c))
                c = kStandIn;
        }
    }
    return out;
}

// The letter TA of each question record reaches the screen too (the correct-answer line).
std::string marked_letters(std::string_view ind) {
    std::string out(ind);
    for (std::size_t at = 0; at < out.size(); at += drill::kTxt1Size)
        if (never_from_the_bank(out[at])) out[at] = kStandIn;
    return out;
}

void write_file(const char* name, std::string_view bytes) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0, "the fuzz directory takes a bank file");
    require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "the bank file is written");
    ::close(fd);
}

void check_screen(const console::Screen& s) {
    for (int row = 1; row <= console::kRows; ++row)
        for (int col = 1; col <= s.cols(); ++col)
            require(!never_from_the_bank(static_cast<char>(s.at(col, row).ch)),
                    "no byte from outside a line reaches the screen");
    require(s.col() >= 1 && s.col() <= s.cols() && s.row() >= 1 && s.row() <= console::kRows,
            "the cursor stays on the screen");
}

// One directory for the whole run, entered for each input and left again, so that libFuzzer's
// own files stay where it was started. It is removed at exit (a crash leaves it behind).
struct BankDir {
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::path dir;
    BankDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lurmeta-fuzz-bank-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "a directory for the fuzzed bank");
        dir = pattern;
    }
    ~BankDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};
BankDir& bank_dir() {
    static BankDir d;
    return d;
}

struct Inside {
    Inside() { std::filesystem::current_path(bank_dir().dir); }
    ~Inside() { std::filesystem::current_path(bank_dir().home); }
};

// Shows and reveals the questions the script names, answering each with the keys the script gives.
void run_questions(const std::vector<std::string>& items, bool exam) {
    std::vector<std::string> keys;
    for (const std::string& item : items) keys.push_back(item.empty() ? "" : item.substr(1));
    headless::Headless backend(keys);
    backend.on_key_wait = check_screen;
    console::START(backend);
    drill::RESETDRILL();
    console::TEXTMODE(2);
    drill::INEXAM = exam;
    try {
        for (const std::string& item : items) {
            drill::I1 = static_cast<int16_t>(1 + (item.empty() ? 0 : static_cast<uint8_t>(item[0])) % 120);
            drill::QUESTION();
            drill::REVEAL();
            require(drill::ST70.size() <= 70, "the correct option line is one line of at most 70 characters");
            check_screen(console::screen());
        }
    } catch (const headless::ScriptEnd&) {
    } catch (const console::ExitRequest& e) {
        require(e.code == 255, "only Ctrl-Break ends the program here");
    } catch (const drill::BankError&) {
        require(false, "a bank that passed its check serves every question it was checked for");
    }
}

}  // namespace

// A crash happens inside the bank directory, where libFuzzer would write the crashing input by
// default; unless told otherwise, it writes it where it was started.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::string prefix = "-artifact_prefix=" + (bank_dir().home / "").string();
    static std::vector<char*> args;
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).starts_with("-artifact_prefix=")) return 0;
    args.assign(*argv, *argv + *argc);
    args.push_back(prefix.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

// The input: a flags byte (bit 0: no xr.dat, bit 1: no xr.ind, bit 2: the exam scores), xr.dat and
// xr.ind each as a 16-bit little-endian length and that many bytes, then the script: items between
// 0xFF bytes, each a question (its first byte, taken modulo 120) and the keys that answer it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in(fuzz::as_text(data, size));
    const uint8_t flags = in.byte();
    const std::string dat = marked_lines(in.take(in.u16()));
    const std::string ind = marked_letters(in.take(in.u16()));
    const std::vector<std::string> items = fuzz::steps(in.rest());

    Inside inside;
    // With neither file the program would fall back to the installed bank: one is always there.
    const bool no_dat = flags & 1, no_ind = (flags & 2) && !no_dat;
    std::filesystem::remove("xr.dat");
    std::filesystem::remove("xr.ind");
    if (!no_dat) write_file("xr.dat", dat);
    if (!no_ind) write_file("xr.ind", ind);

    std::vector<std::string> problems = drill::check_bank("");
    try {
        drill::OPENBANK();
        require(problems.empty(), "a bank with problems does not open");
    } catch (const drill::BankError& e) {
        require(e.problems == problems, "opening reports exactly the problems the check finds");
        require(!problems.empty(), "a bank without problems opens");
        return 0;
    }
    run_questions(items, flags & 4);
    return 0;
}
