// Question bank access: two record files, each read by absolute record number into its one
// current record, and the check made when they are opened.
#include "drill/bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "drill/banklock.h"
#include "drill/state.h"

#ifndef LURMETA_DATADIR
#define LURMETA_DATADIR "/usr/local/share/lurmeta"
#endif

namespace drill {
namespace {

// A file of fixed-size records, opened read-only: the program never writes its bank, and a bank
// on a read-only medium must open.
class RecordFile {
public:
    RecordFile(const char* name, int record_size) : name_(name), size_(record_size) {}
    ~RecordFile() { close(); }

    int open(const std::string& dir) {
        close();
        path_ = dir.empty() ? name_ : dir + "/" + name_;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ < 0 ? errno : 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const char* name() const { return name_; }

    // Reads record n: 0, or the code a failure records (100 past the end, 103 not open, or the
    // system's error number). The position is computed in 32 bits, so record 32,767 is reachable.
    int read(int16_t n, void* record) const {
        if (fd_ < 0) return 103;
        int32_t pos = int32_t{n} * size_;
        if (pos < 0) return EINVAL;
        ssize_t got = ::pread(fd_, record, static_cast<std::size_t>(size_), pos);
        if (got < 0) return errno;
        return got == size_ ? 0 : 100;
    }
    // Whole records in the file.
    long records() const {
        struct stat st {};
        return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<long>(st.st_size / size_) : 0;
    }

private:
    const char* name_;
    int size_;
    std::string path_;
    int fd_ = -1;
};

RecordFile TXTFILE("xr.dat", kTxtSize);    // the text lines
RecordFile TXTFILE1("xr.ind", kTxt1Size);  // the question records

bool exists(const char* name) { return access(name, F_OK) == 0; }

// Checks every question against both files: the runs each question names must lie in xr.dat.
std::vector<std::string> check_open_files(int dat_error, int ind_error) {
    std::vector<std::string> problems;
    if (dat_error) problems.push_back(TXTFILE.path() + ": cannot be opened: " + std::strerror(dat_error));
    if (ind_error) problems.push_back(TXTFILE1.path() + ": cannot be opened: " + std::strerror(ind_error));
    if (dat_error || ind_error) return problems;

    const std::string ind = TXTFILE1.path();
    long questions = TXTFILE1.records() - 1;  // record 0 is never a question
    if (questions < 120)
        problems.push_back(ind + ": holds " + std::to_string(std::max(0L, questions)) +
                           " question records after record 0; questions 1 to 120 need " +
                           std::to_string(121 * kTxt1Size) + " bytes");
    long lines = TXTFILE.records();
    for (int16_t q = 1; q <= std::min(120L, questions); ++q) {
        unsigned char raw[kTxt1Size];
        if (int err = TXTFILE1.read(q, raw)) {
            problems.push_back(ind + ": question " + std::to_string(q) + ": cannot be read (code " +
                               std::to_string(err) + ")");
            continue;
        }
        TXT1 r = decode_txt1(raw);
        auto check_run = [&](int16_t first, int16_t last, const char* what) {
            if (first > last) return;  // an empty run is valid
            std::string at = ind + ": question " + std::to_string(q) + ": " + what + " lines " +
                             std::to_string(first) + " to " + std::to_string(last);
            if (first < 0)
                problems.push_back(at + " start at a negative record number");
            else if (last >= lines)
                problems.push_back(at + " run past the end of " + TXTFILE.path() + ", which holds " +
                                   std::to_string(lines) + " lines");
        };
        check_run(r.T1, r.T2, "its");
        if (q <= 30) check_run(r.T3, r.T4, "its explanation's");
    }
    return problems;
}

[[noreturn]] void read_failed(const RecordFile& f, int16_t n) {
    throw BankError{{f.path() + ": record " + std::to_string(n) + " of question " + std::to_string(I1) +
                     " cannot be read (code " + std::to_string(console::INOUTRES) + ")"}};
}

// Opens both files in dir; a failed open leaves its file closed and is recorded in INOUTRES.
std::vector<std::string> open_and_check(const std::string& dir) {
    const BankLock lock(dir, BankLock::kShared);  // no build puts a new pair in place between the opens
    int dat_error = TXTFILE.open(dir);
    if (dat_error) console::INOUTRES = static_cast<int16_t>(dat_error);
    int ind_error = TXTFILE1.open(dir);  // whether or not the first open succeeded
    if (ind_error) console::INOUTRES = static_cast<int16_t>(ind_error);
    return check_open_files(dat_error, ind_error);
}

}  // namespace

void OPENBANK() {
    std::string dir;
    if (!exists("xr.dat") && !exists("xr.ind")) dir = LURMETA_DATADIR;
    auto problems = open_and_check(dir);
    if (!problems.empty()) throw BankError{std::move(problems)};
}

std::vector<std::string> check_bank(const std::string& dir) {
    auto problems = open_and_check(dir);
    TXTFILE.close();
    TXTFILE1.close();
    return problems;
}

void READIND(int16_t n) {
    unsigned char raw[kTxt1Size];
    if (int err = TXTFILE1.read(n, raw)) {
        console::INOUTRES = static_cast<int16_t>(err);
        read_failed(TXTFILE1, n);
    }
    TXTREC1 = decode_txt1(raw);
}

void READDAT(int16_t n) {
    if (int err = TXTFILE.read(n, &TXTREC)) {
        console::INOUTRES = static_cast<int16_t>(err);
        read_failed(TXTFILE, n);
    }
}

}  // namespace drill
