// Question bank access: two record files, each read by absolute record number into its one
// current record, and the check made when they are opened.
#include "drill/bank.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "drill/bankfile.h"
#include "drill/banklock.h"
#include "drill/section_bounds.h"
#include "drill/state.h"

namespace drill {
namespace {

using console::kFileNotOpen;
using console::kReadPastEnd;

// A file of fixed-size records, opened read-only: the program never writes its bank, and a bank
// on a read-only medium must open.
class RecordFile {
public:
    RecordFile(const char* name, int record_size) : name_(name), size_(record_size) {}

    // 0, the system's error number, or kNotRegular (a directory, a FIFO or a device is refused).
    int open(const std::string& dir) {
        path_ = dir.empty() ? name_ : dir + "/" + name_;
        file_ = BankFile(path_);
        return file_.error();
    }
    void close() { file_ = BankFile(); }
    const std::string& path() const { return path_; }
    const char* name() const { return name_; }

    // Reads up to count records from record n on into `into`; got is how many whole ones the file
    // held. 0, or the code of a failure (103 not open, or the system's error number). The
    // position is computed in 32 bits, so record 32,767 is reachable.
    int read_records(int32_t n, int count, unsigned char* into, int& got) const {
        got = 0;
        if (!file_.is_open()) return kFileNotOpen;
        int32_t pos = n * size_;
        if (pos < 0) return EINVAL;
        ssize_t bytes = file_.read_at(into, static_cast<std::size_t>(count) * static_cast<std::size_t>(size_), pos);
        if (bytes < 0) return errno;
        got = static_cast<int>(bytes / size_);
        return 0;
    }
    // Reads record n: 0, or the code a failure records (100 past the end, 103 not open, or the
    // system's error number).
    int read(int16_t n, void* record) const {
        int got = 0;
        int err = read_records(n, 1, static_cast<unsigned char*>(record), got);
        return err ? err : got == 1 ? 0 : kReadPastEnd;
    }
    // Whole records in the file when it was opened.
    long records() const { return file_.is_open() ? static_cast<long>(file_.size() / size_) : 0; }

private:
    const char* name_;
    int size_;
    std::string path_;
    BankFile file_;
};

RecordFile TXTFILE("xr.dat", kTxtSize);    // the text lines
RecordFile TXTFILE1("xr.ind", kTxt1Size);  // the question records

// The run that READRUN announced: records start to start + count - 1 of xr.dat wait in buffer;
// next is the record the run's next READDAT asks for, last the run's last record.
struct Run {
    static constexpr int kRecords = 256;  // fetched at most this many at a time: 18 KB
    unsigned char buffer[kRecords * kTxtSize];
    int32_t start = 0, count = 0, next = 0, last = -1;
};
Run RUN;

void end_run() { RUN.last = -1; }

// TXTREC := record n from the run, fetching its next part when the buffered one is used up.
// False when n is not the run's next record or is not in the file; its own read then says why.
bool take_from_run(int16_t n) {
    Run& r = RUN;
    if (r.next > r.last || n != r.next) {
        end_run();
        return false;
    }
    if (n == r.start + r.count) {
        r.start = n;
        int want = static_cast<int>(std::min<int32_t>(Run::kRecords, r.last - n + 1));
        if (TXTFILE.read_records(n, want, r.buffer, r.count) != 0) r.count = 0;
    }
    if (n >= r.start + r.count) {
        end_run();
        return false;
    }
    std::memcpy(&TXTREC, r.buffer + (n - r.start) * kTxtSize, kTxtSize);
    ++r.next;
    return true;
}

bool exists(const char* name) { return access(name, F_OK) == 0; }

// What a failed record read means, in words.
std::string in_words(int code, const RecordFile& f) {
    if (code == kReadPastEnd) return std::string("past the end of ") + f.name();
    if (code == kFileNotOpen) return std::string(f.name()) + " is not open";
    return std::strerror(code);
}

std::string open_failure(const RecordFile& f, int code) {
    if (code == kNotRegular) return f.path() + ": is not a regular file";
    return f.path() + ": cannot be opened: " + std::strerror(code);
}

// Checks every question against both files: the runs each question names must lie in xr.dat.
// The index of questions 1 to 120 (and record 0 before them) is taken in one read.
std::vector<std::string> check_open_files(int dat_error, int ind_error) {
    std::vector<std::string> problems;
    if (dat_error) problems.push_back(open_failure(TXTFILE, dat_error));
    if (ind_error) problems.push_back(open_failure(TXTFILE1, ind_error));
    if (dat_error || ind_error) return problems;

    const std::string ind = TXTFILE1.path();
    unsigned char index[(kLastQuestion + 1) * kTxt1Size];
    int records = 0;
    if (int err = TXTFILE1.read_records(0, kLastQuestion + 1, index, records)) {
        problems.push_back(ind + ": cannot be read: " + in_words(err, TXTFILE1));
        return problems;
    }
    const int questions = records - 1;  // record 0 is never a question
    if (questions < kLastQuestion)
        problems.push_back(ind + ": holds " + std::to_string(std::max(0, questions)) +
                           " question records after record 0; questions " + std::to_string(kFirstQuestion) + " to " +
                           std::to_string(kLastQuestion) + " need " + std::to_string((kLastQuestion + 1) * kTxt1Size) +
                           " bytes");
    const long lines = TXTFILE.records();
    for (int q = kFirstQuestion; q <= questions; ++q) {
        TXT1 r = decode_txt1(index + q * kTxt1Size);
        auto check_run = [&](int16_t first, int16_t last, const char* what) {
            if (first > last) return;  // an empty run is valid
            std::string at = ind + ": question " + std::to_string(q) + ": " + what + " lines " + std::to_string(first) +
                             " to " + std::to_string(last);
            if (first < 0)
                problems.push_back(at + " start at a negative record number");
            else if (last >= lines)
                problems.push_back(at + " run past the end of " + TXTFILE.path() + ", which holds " +
                                   std::to_string(lines) + " lines");
        };
        check_run(r.T1, r.T2, "its");
        if (kSectionA.holds(q)) check_run(r.T3, r.T4, "its explanation's");
    }
    return problems;
}

[[noreturn]] void read_failed(const RecordFile& f, int16_t n, int code) {
    console::INOUTRES = static_cast<int16_t>(code);
    throw BankError{{f.path() + ": record " + std::to_string(n) + " of question " + std::to_string(I1) +
                     " cannot be read: " + in_words(code, f)}};
}

// Opens both files in dir; a failed open leaves its file closed and is recorded in INOUTRES.
std::vector<std::string> open_and_check(const std::string& dir) {
    const BankLock lock(dir, BankLock::kShared);  // no build puts a new pair in place between the opens
    end_run();
    auto record = [](int code) {
        if (code) console::INOUTRES = static_cast<int16_t>(code == kNotRegular ? EINVAL : code);
        return code;
    };
    int dat_error = record(TXTFILE.open(dir));
    int ind_error = record(TXTFILE1.open(dir));  // whether or not the first open succeeded
    return check_open_files(dat_error, ind_error);
}

}  // namespace

void OPENBANK() {
    std::string dir = BANKDIR;
    if (dir.empty() && !INSTALLEDBANK.empty() && !exists("xr.dat") && !exists("xr.ind")) dir = INSTALLEDBANK;
    BANKFOLDER = dir;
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
    if (int err = TXTFILE1.read(n, raw)) read_failed(TXTFILE1, n, err);
    TXTREC1 = decode_txt1(raw);
}

void READRUN(int16_t first, int16_t last) {
    end_run();
    if (first < 0 || first > last) return;  // a negative record is read on its own, and fails there
    RUN.start = RUN.next = first;
    RUN.count = 0;
    RUN.last = last;
}

bool INDAT(int16_t first, int16_t last) { return first >= 0 && first <= last && last < TXTFILE.records(); }

void READDAT(int16_t n) {
    if (take_from_run(n)) return;
    if (int err = TXTFILE.read(n, &TXTREC)) read_failed(TXTFILE, n, err);
}

}  // namespace drill
