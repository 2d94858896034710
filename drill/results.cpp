// The record of results: one line a result, appended with one write() as it happens, so that a
// program killed at any moment loses at most the answer in progress; and its summary.
#include "drill/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/state.h"

namespace drill {
namespace {

constexpr char kHeader[] = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\tbankname\n";

std::string utc(std::time_t t, const char* format) {
    char buf[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// This run of the program, told apart from the others by its start and its process.
int runs_started = 0;  // runs started by this process: the page starts the drill again and again

std::string& run_id() {
    static std::string id;
    if (id.empty())
        id = utc(NOW(), "%Y%m%dT%H%M%SZ") + "-" + std::to_string(getpid()) + (runs_started > 1 ? "-" + std::to_string(runs_started) : "");
    return id;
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

// Appends one line; the first failure stops the record for the rest of the run, and is told
// after the program ends.
void append(const std::string& part, int question, std::string_view result, int grade) {
    if (!RECORDING || !RECORDFAILURE.empty()) return;
    static int fd = -1;
    static std::string open_path;  // the record fd is open on: a run in the same process may name another
    const std::string path = results_path();
    auto fail = [&](int err) { RECORDFAILURE = path + ": " + std::strerror(err); };
    if (fd >= 0 && path != open_path) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        open_path = path;
        if (!make_parents(path)) return fail(errno);
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return fail(errno);
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size == 0 && ::write(fd, kHeader, sizeof kHeader - 1) < 0) return fail(errno);
    }
    std::string line = utc(NOW(), "%Y-%m-%dT%H:%M:%SZ") + "\t" + run_id() + "\t" + bank_id() + "\t" + part + "\t" +
                       (question ? std::to_string(question) : "") + "\t" + std::string(result) + "\t" +
                       (grade >= 0 ? std::to_string(grade) : "") + "\t" + BANKNAME() + "\n";
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(errno);
    if (RECORDSINK) RECORDSINK(line);
}

// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[8192];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

std::string results_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/lurmeta/results.tsv";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/lurmeta/results.tsv";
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
    run_id().clear();
    bank_hash_in_use.clear();  // the page may start the next run on another bank
    LASTOUTCOME = Outcome::none;
}

std::vector<Answer> READRECORD() { return read_answers(read_file(results_path())); }

std::string BANKHASH() { return bank_id(); }

std::string BANKNAME() {
    std::string dir = BANKFOLDER.empty() ? "." : BANKFOLDER;
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) dir = resolved;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string name = dir.substr(dir.find_last_of('/') + 1);
    if (name.empty()) name = "/";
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
    const std::string in_use = bank_id();
    return summary_text(read_answers(read_file(path)), path, in_use, in_use.empty() ? nullptr : FIRSTLINE, NOW(),
                        english_locale());
}

}  // namespace drill
