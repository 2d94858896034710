// The record of results: one line a result, appended with one write() as it happens, so that a
// program killed at any moment loses at most the answer in progress; and its summary.
#include "drill/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "console/visible.h"
#include "drill/bank.h"
#include "drill/bankfile.h"
#include "drill/question.h"
#include "drill/state.h"

namespace drill {
namespace {

constexpr char kHeader[] = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\tbankname\n";
constexpr std::size_t kMaxRead = 16u << 20;  // the summary reads at most the record's last 16 MiB (years of drill)
constexpr char kNoPlace[] = "neither XDG_STATE_HOME nor HOME names a directory to keep it in";

std::string utc(std::time_t t, const char* format) {
    char buf[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// This run of the program, told apart from the others by its start and its process.
int runs_started = 0;  // runs started by this process: the page starts the drill again and again

std::string run_id_made;  // this run's id, once its first record line needs it

const std::string& run_id() {
    if (run_id_made.empty())
        run_id_made = utc(NOW(), "%Y%m%dT%H%M%SZ") + "-" + std::to_string(getpid()) +
                      (runs_started > 1 ? "-" + std::to_string(runs_started) : "");
    return run_id_made;
}

std::string bank_hash_in_use;  // the open bank's short hash, once worked out

// The open bank's short hash; it stays as it was first worked out for the rest of the run.
std::string bank_id() {
    if (bank_hash_in_use.empty()) bank_hash_in_use = bank_hash(BANKFOLDER);
    return bank_hash_in_use;
}

// Makes every missing directory of path's parent, private to its owner.
bool make_parents(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string dir = path.substr(0, at);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// What a file that is not a regular one is, in words.
std::string not_regular(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
}

// Writes data whole at the end of fd, or leaves the file as it was: 0, or the error that stopped
// it. A short write is a failure (a full disk, the file-size limit), and what it wrote is taken
// back so that no cut line stays in the record. The file-size limit makes write() fail with EFBIG
// instead of raising SIGXFSZ, which would end the drill.
int append_whole(int fd, std::string_view data) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    std::size_t done = 0;
    int err = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (err && done > 0) {
        // Taken back only while the part is still the file's end (another run may have added since).
        struct stat st {};
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= 0 && fstat(fd, &st) == 0 && st.st_size == end) (void)ftruncate(fd, end - static_cast<off_t>(done));
    }
    sigaction(SIGXFSZ, &before, nullptr);
    return err;
}

// Opens the record to append to it (and to read its last byte): a regular file or nothing, never waiting (a FIFO at its
// path would hold the drill at its first answer). A new record gets its header; one whose last
// line was cut short (a run killed in the middle of a write) gets a line end first, so that the
// next line starts on a line of its own. Returns the descriptor, or -1 with why in problem.
int open_record(const std::string& path, std::string& problem) {
    if (!make_parents(path)) return problem = std::strerror(errno), -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            problem = "is a symbolic link, which is not followed";
        else if (err == ENXIO || err == EISDIR)
            problem = err == EISDIR ? "is a directory" : "is not a regular file";
        else
            problem = std::strerror(err);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = fstat(fd, &st) != 0 ? std::strerror(errno) : not_regular(st);
        ::close(fd);
        return -1;
    }
    char last = '\n';
    if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
    if (int err = st.st_size == 0 ? append_whole(fd, kHeader) : last != '\n' ? append_whole(fd, "\n") : 0) {
        problem = std::strerror(err);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends one line; the first failure stops the record for the rest of the run, and is told
// after the program ends.
void append(const std::string& part, int question, std::string_view result, int grade) {
    if (!RECORDING || !RECORDFAILURE.empty()) return;
    static int fd = -1;
    static std::string open_path;  // the record fd is open on: a run in the same process may name another
    const std::string path = results_path();
    if (path.empty()) {
        RECORDFAILURE = kNoPlace;
        return;
    }
    if (fd >= 0 && path != open_path) {
        ::close(fd);
        fd = -1;
    }
    std::string problem;
    if (fd < 0 && (open_path = path, fd = open_record(path, problem)) < 0) {
        RECORDFAILURE = console::visible(path) + ": " + problem;
        return;
    }
    std::string line = utc(NOW(), "%Y-%m-%dT%H:%M:%SZ") + "\t" + run_id() + "\t" + bank_id() + "\t" + part + "\t" +
                       (question ? std::to_string(question) : "") + "\t" + std::string(result) + "\t" +
                       (grade >= 0 ? std::to_string(grade) : "") + "\t" + BANKNAME() + "\n";
    if (int err = append_whole(fd, line)) {
        RECORDFAILURE = console::visible(path) + ": " + std::strerror(err);
        return;
    }
    if (RECORDSINK) RECORDSINK(line);
}

// The record as it is read: its text (the last kMaxRead bytes of a longer one, from a line's
// start), or why it cannot be read; a record that is not there is empty.
struct Record {
    std::string text;
    std::string problem;
    bool only_the_end = false;
};

Record read_record(const std::string& path) {
    Record rec;
    const BankFile file(path);
    if (!file.is_open()) {
        if (file.error() == kNotRegular)
            rec.problem = file.directory() ? "is a directory" : "is not a regular file";
        else if (file.error() != ENOENT)
            rec.problem = std::strerror(file.error());
        return rec;
    }
    off_t from = 0;
    if (file.size() > static_cast<off_t>(kMaxRead)) {
        from = file.size() - static_cast<off_t>(kMaxRead) - 1;  // and the byte before, to see whether a line starts
        rec.only_the_end = true;
    }
    rec.text.resize(static_cast<std::size_t>(file.size() - from));
    const ssize_t got = file.read_at(rec.text.data(), rec.text.size(), from);  // short when the file shrank meanwhile
    if (got < 0) rec.problem = std::strerror(errno);
    rec.text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    if (rec.only_the_end) {  // from the first line that starts within what was read
        const std::size_t nl = rec.text.find('\n');
        rec.text.erase(0, nl == std::string::npos ? rec.text.size() : nl + 1);
    }
    return rec;
}

}  // namespace

std::string results_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/lurmeta/results.tsv";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/state/lurmeta/results.tsv";
    return "";  // never a record in whatever directory the program was started from
}

std::time_t NOW() { return WALLCLOCK ? WALLCLOCK() : std::time(nullptr); }

void RECORDANSWER(Outcome outcome) {
    LASTOUTCOME = outcome;
    const std::string part = INEXAM ? "exam " + std::to_string(I8) : REVIEWING ? "review" : std::string(1, FORM());
    append(part, I1, outcome_name(outcome), -1);
}

void RECORDGRADE() { append("exam " + std::to_string(I8), 0, "", IANS); }

void NEWRUN() {
    ++runs_started;
    run_id_made.clear();  // made by the run's first record line: the page's first frame waits for all that runs here
    bank_hash_in_use.clear();  // the page may start the next run on another bank
    LASTOUTCOME = Outcome::none;
}

std::vector<Answer> READRECORD() {
    const std::string path = results_path();
    return path.empty() ? std::vector<Answer>{} : read_answers(read_record(path).text);
}

std::string BANKHASH() { return bank_id(); }

std::string BANKNAME() {
    std::string name = BANKLABEL;
    if (name.empty()) {
        std::string dir = BANKFOLDER.empty() ? "." : BANKFOLDER;
        char resolved[PATH_MAX];
        if (realpath(dir.c_str(), resolved)) dir = resolved;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        name = dir.substr(dir.find_last_of('/') + 1);
        if (name.empty()) name = "/";
    }
    // One field of one line: no tab, line end or other control character in it, and short.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    constexpr std::size_t kLongest = 40;
    if (name.size() > kLongest) {
        std::size_t at = kLongest;
        while (at > 0 && (name[at] & 0xC0) == 0x80) --at;  // never inside a character
        name.resize(at);
    }
    return name;
}

std::string FIRSTLINE(int n) { return question_first_line(BANKFOLDER, n); }

std::string print_results(const std::string& path) {
    const bool english = english_locale();
    if (path.empty()) return summary_problem(kNoPlace, english);
    const Record record = read_record(path);
    if (!record.problem.empty()) return summary_problem(console::visible(path) + ": " + record.problem, english);
    const std::string in_use = bank_id();
    Passed passed{0, record.only_the_end};
    const std::vector<Answer> answers = read_answers(record.text, &passed.lines);
    return summary_text(answers, console::visible(path), in_use, in_use.empty() ? nullptr : FIRSTLINE, NOW(), english,
                        passed);
}

}  // namespace drill
