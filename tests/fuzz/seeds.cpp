// fuzz_seeds: writes the starting corpus of each fuzz target into a directory, from the same
// fixture banks and key cases the tests use. Usage: fuzz_seeds DIR (makes DIR/<target>/<seed>).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixture_bank.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fixture::Bank;

struct Seed {
    const char* name;
    std::string bytes;
};

// What the terminal sends, with "\xFF" and a byte for a pause of that many milliseconds.
const std::vector<Seed> kKeySeeds = {
    {"typing", "abc 7~\r"},
    {"cursor-and-editing", "\x1b[A\x1bOB\x1b[C\x1bOD\x1b[H\x1b[4~\x1b[5~\x1b[3~"},
    {"function-keys", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~"},
    {"esc-alone", "\x1b\xFF\x40"
                  "a"},
    {"esc-then-late-sequence", "\x1b\xFF\x10[\xFF\x30"
                               "A"},
    {"hebrew-and-code-page", "\xD7\x90\xD7\xAA\xC2\xA3\xE2\x96\x88\xF0\x9F\x98\x80"},
    {"kitty", "\x1b[27u\x1b[13u\x1b[99;5u\x1b[113;3u"},
    {"replies", "\x1b[?1u\x1b[?62;22c\x1b[1;2R"},
    {"alt-letters", "\x1b"
                    "a\x1bZ\x1bO\xFF\x60"},
    {"break", "x\x03y"},
    {"broken-sequence", "\x1b[1\x03\x1b[1;5A\x01\x1a"},
    {"sync-replies", "\x1b[?2026;2$y\x1b[?2026;0$y\x1b[?7;1$y"},
    {"control-strings", "a\x1b]11;rgb:0000/0000/0000\x07"
                        "b\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^pm\x1b\\\x1bXs\x1b\\"},
    {"mouse-reports", "\x1b[M !!\x1b[M\xE3\xFF\x80\x1b[<0;10;5M\x1b[<0;10;5m1"},
    {"c1-as-utf8", "\xC2\x9D"
                   "11;x\xC2\x9C\xC2\x90"
                   "1$r\x07\xC2\x9B"
                   "A\xC2\x84"},
    {"unterminated-strings", "\x1bP1$r\xFF\x40"
                             "a\x1b]11;\x03\x1b]2;\x1b[A\x1bP\xFF\x40\x1bX\r"},
};

// Mode byte (bit 0: 40 columns), column, row, then steps between "\xFF".
const std::vector<Seed> kNumberSeeds = {
    {"blanks-then-number", "\x00\x04\x0e"s + "  12\r"},
    {"negative", "\x01\x04\x0e"s + "-7\r"},
    {"two-numbers-one-line", "\x00\x00\x00"s + "3 5\r"},
    {"backspace", "\x00\x04\x0e"s + "19\x7f"
                                    "3\r"},
    {"esc-clears", "\x01\x04\x0e"s + "99\xFF\x1b\xFF"
                                     "4\r"},
    {"arrows-ignored", "\x00\x04\x0e"s + "1\x1b[D\x01"
                                         "5\r"},
    {"empty-lines", "\x00\x04\x18"s + "\r\xFF\r\xFF"
                                      "6\r"},
    {"not-a-number", "\x01\x04\x0e"s + "x1 7\r-\r12ab\r"},
    {"long-number", "\x00\x00\x18"s + "-123456789012345678901234567890\r"},
    {"break", "\x00\x04\x0e"s + "12\xFF\x03"},
    {"wrap-at-the-corner", "\x01\x26\x18"s + "123456 \xD7\x90\r"},
};

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_u16(std::string& out, std::size_t n) {
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
}

// A fuzz_bank input: flags, both files as the fixture writes them, and the script.
std::string bank_input(const Bank& bank, uint8_t flags, const std::string& script) {
    fs::path dir = fixture::temp_dir();
    bank.write(dir.string());
    std::string dat = file_bytes(dir / "xr.dat"), ind = file_bytes(dir / "xr.ind");
    fs::remove_all(dir);
    std::string out(1, static_cast<char>(flags));
    put_u16(out, dat.size());
    out += dat;
    put_u16(out, ind.size());
    out += ind;
    return out + script;
}

// A bank small enough to fuzz: the fixture's plain questions 1, 31 and 91, whose lines every
// question of the same section shares (runs may overlap and share lines).
Bank shared_bank() {
    Bank once;
    for (int n : {1, 31, 91}) once.add(fixture::plain(n));
    Bank b;
    b.lines = once.lines;
    for (int n = 1; n <= 120; ++n) {
        drill::TXT1 r = once.index[n <= 30 ? 1 : n <= 90 ? 2 : 3];
        r.TA = "AbCd"[n % 4];  // the letter stored in either case
        b.index.push_back(r);
    }
    return b;
}

// Lines at the edges of the format: over-long length byte, 70 characters, empty, two characters,
// a lower-case tag, control bytes, Hebrew; and a question with no lines.
Bank edge_bank() {
    Bank b = shared_bank();
    const int16_t first = static_cast<int16_t>(b.lines.size());
    b.lines.insert(b.lines.end(), {"Stem \x07\x08\x0a\x0dx", std::string(70, 'w'), "", "(A", "(c) lower",
                                   "(A) \x80\x81\x82", "(C) right", "long length byte"});
    b.length_override.push_back({first + 7, 200});
    const int16_t last = static_cast<int16_t>(b.lines.size() - 1);
    b.index[1] = {'c', first, last, first, last};
    b.index[31] = {'c', first, last, 0, 0};
    b.index[91] = {'A', 5, 4, 0, 0};  // T1 > T2: no lines
    return b;
}

std::vector<Seed> bank_seeds() {
    // Items between "\xFF": a question byte (modulo 120, plus 1) and its answer keys.
    const std::string script = "\x00"
                               "a\xFF\x1e\x1b[B\xFF\x5a\x1b\xFF\x77"
                               "d\xFF\x1d"
                               "b"s;
    Bank shared = shared_bank();
    Bank short_index = shared;
    short_index.index.pop_back();
    Bank past_the_end = shared;
    past_the_end.index[7].T2 = 9000;
    past_the_end.index[30].T4 = 9000;
    past_the_end.index[50].T1 = -5;
    return {
        {"shared-lines", bank_input(shared, 0, script)},
        {"shared-lines-exam", bank_input(shared, 4, script)},
        {"edges", bank_input(edge_bank(), 0,
                             "\x00"
                             "c\xFF\x1e"
                             "C\xFF\x5a"
                             "a"s)},
        {"short-index", bank_input(short_index, 0, script)},
        {"past-the-end", bank_input(past_the_end, 0, script)},
        {"no-dat", bank_input(shared, 1, script)},
        {"no-ind", bank_input(shared, 2, script)},
    };
}

void write_seeds(const fs::path& dir, const std::vector<Seed>& seeds) {
    fs::create_directories(dir);
    for (const Seed& s : seeds) {
        std::ofstream out(dir / s.name, std::ios::binary);
        out << s.bytes;
        if (!out) throw std::runtime_error("cannot write " + (dir / s.name).string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds DIR\n";
        return 2;
    }
    try {
        fs::path out = argv[1];
        write_seeds(out / "fuzz_keys", kKeySeeds);
        write_seeds(out / "fuzz_readnum", kNumberSeeds);
        write_seeds(out / "fuzz_bank", bank_seeds());
    } catch (const std::exception& e) {
        std::cerr << "fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
