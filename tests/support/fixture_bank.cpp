// Writes fixture banks in the exact record layout of xr.dat and xr.ind.
#include "tests/support/fixture_bank.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixture {

void Bank::add(const Question& q) {
    drill::TXT1 r{q.ta, static_cast<int16_t>(lines.size()), 0, 0, 0};
    lines.insert(lines.end(), q.lines.begin(), q.lines.end());
    r.T2 = static_cast<int16_t>(lines.size() - 1);
    r.T3 = static_cast<int16_t>(lines.size());
    lines.insert(lines.end(), q.explanation.begin(), q.explanation.end());
    r.T4 = static_cast<int16_t>(lines.size() - 1);
    index.push_back(r);
}

void Bank::write(const std::string& dir) const {
    std::ofstream dat(dir + "/xr.dat", std::ios::binary);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        char record[drill::kTxtSize] = {};
        // The length byte comes from the whole line, while the copy below stops at 70 characters;
        // the rest of the record stays zero.
        record[0] = static_cast<char>(lines[n].size());
        // An override changes the length byte alone and leaves the text as it is; if a record is
        // listed twice, the last entry wins.
        for (auto [at, length] : length_override)
            if (static_cast<std::size_t>(at) == n) record[0] = static_cast<char>(length);
        lines[n].copy(record + 1, 70);
        dat.write(record, sizeof record);
    }
    std::ofstream ind(dir + "/xr.ind", std::ios::binary);
    for (const drill::TXT1& r : index) {
        unsigned char record[drill::kTxt1Size];
        drill::encode_txt1(r, record);
        ind.write(reinterpret_cast<const char*>(record), sizeof record);
    }
    // A stream that fails to open or write stays failed, so one test here covers both files.
    if (!dat || !ind) throw std::runtime_error("cannot write the fixture bank in " + dir);
}

Question plain(int n) {
    Question q;
    // n counts from 1: 1 gives A, 4 gives D, 5 gives A again.
    q.ta = "ABCD"[(n - 1) % 4];
    q.lines = {"Question " + std::to_string(n), "(A) one", "(B) two", "(C) three", "(D) four"};
    if (n <= 30) {
        q.explanation = {"Why " + std::to_string(n)};
        for (char c : std::string("ABCD"))
            q.explanation.push_back(std::string("(") + c + ")" + (c == q.ta ? " COR right" : " wrong"));
    }
    return q;
}

Bank plain_bank(const std::map<int, Question>& replaced) {
    Bank b;
    // Questions go in by ascending number after index record 0, so index record n is question n;
    // replacements keyed outside 1 to 120 are ignored.
    for (int n = 1; n <= 120; ++n) b.add(replaced.contains(n) ? replaced.at(n) : plain(n));
    return b;
}

std::string plain_bank_dir() {
    std::string dir = temp_dir();
    plain_bank().write(dir);
    return dir;
}

std::string temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lurmeta-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    return pattern;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fixture
