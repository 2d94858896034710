// The record of results: one line a result, appended with one write() as it happens, so that a
// program killed at any moment loses at most the answer in progress; and its summary.
#include "drill/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr char kHeader[] = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\n";
constexpr int kRecentRuns = 5;  // the summary's "most recent runs"

std::string utc(std::time_t t, const char* format) {
    char buf[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// This run of the program, told apart from the others by its start and its process.
const std::string& run_id() {
    static const std::string id = utc(std::time(nullptr), "%Y%m%dT%H%M%SZ") + "-" + std::to_string(getpid());
    return id;
}

// FNV-1a over what the program shows of the bank: the index records of questions 0 to 120 and
// every line they name. Two banks that differ in anything a student sees get different names.
std::string bank_id() {
    static std::string id;
    if (!id.empty()) return id;
    const TXT1 saved_ind = TXTREC1;  // the hash reads through the program's own records
    const TXT saved_dat = TXTREC;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
    };
    for (int16_t n = 1; n <= 120; ++n) {
        READIND(n);
        mix(&TXTREC1, sizeof TXTREC1);
        const int16_t runs[2][2] = {{TXTREC1.T1, TXTREC1.T2}, {TXTREC1.T3, TXTREC1.T4}};
        for (int r = 0; r < (n <= 30 ? 2 : 1); ++r)
            for (int32_t line = runs[r][0]; line <= runs[r][1]; ++line) {
                READDAT(static_cast<int16_t>(line));
                std::string_view tx = TXTREC.TX();
                mix(tx.data(), tx.size());
            }
    }
    TXTREC1 = saved_ind;
    TXTREC = saved_dat;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%012llx", static_cast<unsigned long long>(h >> 16));
    return id = buf;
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
void append(const std::string& part, int question, const char* result, int grade) {
    if (!RECORDING || !RECORDFAILURE.empty()) return;
    static int fd = -1;
    const std::string path = results_path();
    auto fail = [&](int err) { RECORDFAILURE = path + ": " + std::strerror(err); };
    if (fd < 0) {
        if (!make_parents(path)) return fail(errno);
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return fail(errno);
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size == 0 && ::write(fd, kHeader, sizeof kHeader - 1) < 0) return fail(errno);
    }
    std::string line = utc(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ") + "\t" + run_id() + "\t" + bank_id() + "\t" +
                       part + "\t" + (question ? std::to_string(question) : "") + "\t" + result + "\t" +
                       (grade >= 0 ? std::to_string(grade) : "") + "\n";
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) fail(errno);
}

// One line of the results file.
struct Result {
    std::string run, bank, part;
    int question = 0;
    bool right = false;
    int grade = -1;
};

// The fields of each line that is not a comment; a line cut short (by a kill) is passed over.
std::vector<Result> read_results(std::string_view text) {
    std::vector<Result> out;
    while (!text.empty()) {
        std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
            f.emplace_back(line.substr(0, tab));
        f.emplace_back(line);
        if (f.size() < 6) continue;
        Result r{f[1], f[2], f[3], std::atoi(f[4].c_str()), f[5] == "right", f.size() > 6 && !f[6].empty() ? std::atoi(f[6].c_str()) : -1};
        out.push_back(r);
    }
    return out;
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

std::string bar(int right, int all) {
    constexpr int kWidth = 20;
    int filled = all ? (right * kWidth + all / 2) / all : 0;
    return std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(kWidth - filled), '.');
}

std::string share(int right, int all) {
    if (!all) return "  -";
    char s[64];
    std::snprintf(s, sizeof s, "%d%% (%d of %d)", (right * 100 + all / 2) / all, right, all);
    return s;
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The first line of question n of the bank in use, as UTF-8; "" when it cannot be read.
std::string first_line(int n) {
    try {
        READIND(static_cast<int16_t>(n));
        if (TXTREC1.T1 > TXTREC1.T2) return "";
        READDAT(TXTREC1.T1);
        return console::cp862_to_utf8(TXTREC.TX());
    } catch (const BankError&) {
        return "";
    }
}

void print_bank(const std::vector<Result>& results, const std::string& bank, bool in_use, std::string& out) {
    std::vector<std::string> runs;  // in the order they first appear, oldest first
    for (const Result& r : results)
        if (r.bank == bank && std::find(runs.begin(), runs.end(), r.run) == runs.end()) runs.push_back(r.run);
    const std::size_t recent_from = runs.size() > kRecentRuns ? runs.size() - kRecentRuns : 0;
    auto recent = [&](const std::string& run) {
        return std::find(runs.begin() + static_cast<long>(recent_from), runs.end(), run) != runs.end();
    };

    out += "Bank " + bank + (in_use ? " (the bank in use)" : "") + "\n\n";
    out += "Practice: the share answered right\n";
    out += "  section  all answers              the last " + std::to_string(kRecentRuns) + " runs\n";
    for (const char* section : {"A", "B", "C"}) {
        int all = 0, right = 0, all_recent = 0, right_recent = 0;
        for (const Result& r : results) {
            if (r.bank != bank || r.part != section) continue;
            ++all;
            right += r.right;
            if (recent(r.run)) {
                ++all_recent;
                right_recent += r.right;
            }
        }
        out += "  " + std::string(section) + "        " + padded(share(right, all), 16) + " " + bar(right, all) + "   " +
               padded(share(right_recent, all_recent), 16) + " " + bar(right_recent, all_recent) + "\n";
    }

    std::map<int, std::vector<int>> grades;  // exam number: its grades, oldest first
    for (const Result& r : results)
        if (r.bank == bank && r.part.starts_with("exam ") && r.grade >= 0)
            grades[std::atoi(r.part.c_str() + 5)].push_back(r.grade);
    out += "\nExams: the best and the last grade\n";
    out += grades.empty() ? "  none taken yet\n" : "  exam  taken  best  last\n";
    for (const auto& [exam, g] : grades) {
        char line[64];
        std::snprintf(line, sizeof line, "  %4d  %5zu  %4d  %4d\n", exam, g.size(), *std::max_element(g.begin(), g.end()), g.back());
        out += line;
    }

    std::map<int, std::pair<int, int>> asked;  // question: times missed, times answered
    for (const Result& r : results)
        if (r.bank == bank && r.question > 0 && r.grade < 0) {
            asked[r.question].first += !r.right;
            ++asked[r.question].second;
        }
    std::vector<std::pair<int, std::pair<int, int>>> missed;
    for (const auto& q : asked)
        if (q.second.first) missed.push_back(q);
    std::stable_sort(missed.begin(), missed.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    if (missed.size() > 10) missed.resize(10);
    out += "\nQuestions most often missed\n";
    if (missed.empty()) out += "  none\n";
    for (const auto& [n, count] : missed) {
        char line[64];
        std::snprintf(line, sizeof line, "  %4d  missed %d of %d", n, count.first, count.second);
        const std::string first = in_use ? first_line(n) : "";
        out += line + (first.empty() ? "" : "  " + first) + "\n";
    }
}

}  // namespace

std::string results_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/lurmeta/results.tsv";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/lurmeta/results.tsv";
}

void RECORDANSWER(bool right) { append(std::string(1, FORM()), I1, right ? "right" : "wrong", -1); }

void RECORDGRADE() { append("exam " + std::to_string(I8), 0, "", IANS); }

std::string print_results(const std::string& path) {
    const std::vector<Result> results = read_results(read_file(path));
    if (results.empty()) return "Nothing is recorded yet (" + path + ").\n";
    std::string out;
    std::string in_use;
    try {
        in_use = bank_id();
    } catch (const BankError&) {
    }
    out += "Results recorded in " + path + "\n\n";
    std::vector<std::string> banks;
    for (const Result& r : results)
        if (std::find(banks.begin(), banks.end(), r.bank) == banks.end()) banks.push_back(r.bank);
    std::stable_partition(banks.begin(), banks.end(), [&](const std::string& b) { return b == in_use; });
    for (std::size_t k = 0; k < banks.size(); ++k) {
        if (k) out += "\n";
        print_bank(results, banks[k], banks[k] == in_use, out);
    }
    return out;
}

}  // namespace drill
