// The record read back as answers, the review schedule drawn from it, and its summary.
#include "drill/progress.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "console/codepage.h"
#include "console/json.h"
#include "console/visible.h"
#include "drill/bankfile.h"
#include "drill/section_bounds.h"
#include "drill/records.h"

namespace drill {
namespace {

constexpr int kRecentRuns = 5;   // the summary's "most recent runs"
constexpr int kMostMissed = 10;  // questions listed as most often missed
constexpr int kBarWidth = 14;
constexpr std::size_t kSectionWidth = 10;  // the columns of the sections' table
constexpr std::size_t kShareWidth = 18;    // "100% (140 of 140) "
constexpr std::size_t kColumns = 80;       // the summary's lines fit a terminal of 80 columns

struct Outcomes {
    Outcome outcome;
    std::string_view name;
};
constexpr Outcomes kOutcomes[] = {
    {Outcome::right, "right"}, {Outcome::wrong, "wrong"}, {Outcome::unanswered, "unanswered"}, {Outcome::none, ""}};

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> f;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
        f.push_back(line.substr(0, tab));
    f.push_back(line);
    return f;
}

// "2026-12-01T10:00:00Z" as a time; 0 when it is not one.
std::time_t parse_utc(std::string_view s) {
    std::tm tm{};
    char z = 0;
    const std::string text(s);
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &z) != 7 ||
        z != 'Z')
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return timegm(&tm);
}

int number(std::string_view s) { return s.empty() ? 0 : std::atoi(std::string(s).c_str()); }

int section_index(std::string_view part) {
    for (int k = 0; k < 3; ++k)
        if (part.size() == 1 && part[0] == kSectionBounds[k].name) return k;
    return -1;
}

// The whole of s as a number from low to high, or nullopt.
std::optional<int> in_range(std::string_view s, int low, int high) {
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || n < low || n > high) return std::nullopt;
    return n;
}

// The outcome a result field names; nullopt for any other text.
std::optional<Outcome> outcome_of(std::string_view s) {
    for (const auto& k : kOutcomes)
        if (!k.name.empty() && s == k.name) return k.outcome;
    return std::nullopt;
}

// One line of the record as an answer, or nullopt when it is outside the record's form or
// ranges: question 65537, exam 1215752191 or a grade of 150 are no results of this program. A
// practice answer names a question of its own section, a review or an exam's answer a question of
// the bank, an exam's grade line no question and no result.
std::optional<Answer> parse_answer(std::string_view line) {
    const auto f = fields_of(line);
    if (f.size() != 7 && f.size() != 8) return std::nullopt;
    Answer a;
    a.time = parse_utc(f[0]);
    if (!a.time || f[1].empty() || f[2].size() != 12 ||
        f[2].find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    a.run = f[1];
    a.bank = f[2];
    a.part = f[3];
    if (f.size() == 8) a.bank_name = f[7];
    int first = kFirstQuestion, last = kLastQuestion;
    if (const int s = section_index(f[3]); s >= 0) {
        first = kSectionBounds[s].first;
        last = kSectionBounds[s].last;
    } else if (f[3].starts_with("exam ")) {
        if (!in_range(f[3].substr(5), 1, 15)) return std::nullopt;
        if (f[4].empty() && f[5].empty()) {  // the exam's grade
            const auto grade = in_range(f[6], 0, 100);
            if (!grade) return std::nullopt;
            a.grade = *grade;
            return a;
        }
    } else if (f[3] != "review") {
        return std::nullopt;
    }
    const auto question = in_range(f[4], first, last);
    const auto outcome = outcome_of(f[5]);
    if (!question || !outcome || !f[6].empty()) return std::nullopt;
    a.question = *question;
    a.outcome = *outcome;
    return a;
}

// Every figure of the summary for one bank.
struct Share {
    int right = 0, all = 0;  // all: right and wrong; a key that is no option's letter is neither
    void add(Outcome o) {
        right += o == Outcome::right;
        all += o == Outcome::right || o == Outcome::wrong;
    }
};
struct Exam {
    int taken = 0, best = 0, last = 0;
    std::time_t last_time = 0;
};
struct Missed {
    int question = 0, missed = 0, answered = 0;
};
struct Figures {
    std::string hash, name;
    bool in_use = false;
    std::array<Share, 3> sections, recent;
    std::array<int, 3> unanswered{};
    std::map<int, Exam> exams;
    std::vector<Missed> missed;  // most often missed first
    int due = 0, later = 0;      // questions of the review due now, and due later
    std::time_t next = 0;        // when the next of those later comes back
};

// One answer of a bank's counted in its figures; asked holds its questions' answers so far, and
// recent says whether the answer's run is one of the bank's last ones.
void count_answer(const Answer& a, bool recent, Figures& f, std::unordered_map<int, Missed>& asked) {
    if (const int s = section_index(a.part); s >= 0) {
        f.sections[static_cast<std::size_t>(s)].add(a.outcome);
        if (recent) f.recent[static_cast<std::size_t>(s)].add(a.outcome);
        f.unanswered[static_cast<std::size_t>(s)] += a.outcome == Outcome::unanswered;
    }
    if (const int e = exam_of(a.part); e && a.grade >= 0) {
        Exam& x = f.exams[e];
        x.best = x.taken ? std::max(x.best, a.grade) : a.grade;
        ++x.taken;
        x.last = a.grade;
        x.last_time = a.time;
    }
    if (a.question > 0 && (a.outcome == Outcome::right || a.outcome == Outcome::wrong)) {
        Missed& m = asked[a.question];
        m.question = a.question;
        m.missed += a.outcome == Outcome::wrong;
        ++m.answered;
    }
}

// A bank's figures completed once all its answers are counted: the questions most often missed,
// and its review from its own lines.
void finish_figures(const std::unordered_map<int, Missed>& asked, const std::vector<Answer>& own_lines, std::time_t now,
                    Figures& f) {
    for (const auto& [n, m] : asked)
        if (m.missed) f.missed.push_back(m);
    std::sort(f.missed.begin(), f.missed.end(), [](const Missed& x, const Missed& y) {
        return x.missed != y.missed ? x.missed > y.missed : x.question < y.question;
    });
    if (f.missed.size() > kMostMissed) f.missed.resize(kMostMissed);
    const auto schedule = review_schedule(own_lines, f.hash);
    f.due = static_cast<int>(due_now(schedule, now).size());
    f.later = static_cast<int>(schedule.size()) - f.due;
    f.next = next_due(schedule, now);
}

// The figures of every bank of the record, the one in use first, then in the order they appear.
std::vector<Figures> figures_of(const std::vector<Answer>& record, const std::string& in_use, std::time_t now) {
    std::unordered_map<std::string, std::size_t> at;  // bank: its index in banks
    std::vector<Figures> banks;
    std::vector<std::vector<std::string>> runs;  // each bank's runs, oldest first
    std::vector<std::unordered_set<std::string>> seen;
    for (const Answer& a : record) {
        auto [it, added] = at.try_emplace(a.bank, banks.size());
        if (added) {
            banks.push_back({});
            banks.back().hash = a.bank;
            runs.emplace_back();
            seen.emplace_back();
        }
        Figures& f = banks[it->second];
        if (!a.bank_name.empty()) f.name = a.bank_name;  // the latest name it was opened under
        if (seen[it->second].insert(a.run).second) runs[it->second].push_back(a.run);
    }
    // Each bank's own lines, so that its schedule is drawn from them alone: time in proportion to
    // the record, whatever the number of banks.
    std::vector<std::vector<Answer>> of_bank(banks.size());
    for (const Answer& a : record) of_bank[at[a.bank]].push_back(a);
    std::vector<std::unordered_set<std::string>> recent(banks.size());
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const auto& r = runs[b];
        recent[b].insert(r.end() - std::min<std::ptrdiff_t>(kRecentRuns, static_cast<std::ptrdiff_t>(r.size())),
                         r.end());
    }
    std::vector<std::unordered_map<int, Missed>> asked(banks.size());
    for (const Answer& a : record) {
        const std::size_t b = at[a.bank];
        count_answer(a, recent[b].count(a.run) > 0, banks[b], asked[b]);
    }
    for (std::size_t b = 0; b < banks.size(); ++b) {
        banks[b].in_use = banks[b].hash == in_use;
        finish_figures(asked[b], of_bank[b], now, banks[b]);
    }
    std::stable_partition(banks.begin(), banks.end(), [](const Figures& f) { return f.in_use; });
    return banks;
}

// Columns that UTF-8 text takes: one a character (Hebrew letters included).
std::size_t columns(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(std::string s, std::size_t width) {
    const std::size_t w = columns(s);
    if (w < width) s.append(width - w, ' ');
    return s;
}

// s cut to at most width columns, never inside a character.
std::string cut(std::string s, std::size_t width) {
    std::size_t cols = 0;
    for (std::size_t k = 0; k < s.size(); ++k)
        if ((s[k] & 0xC0) != 0x80 && ++cols > width) return s.substr(0, k);
    return s;
}

std::string bar(const Share& s) {
    const int filled = s.all ? (s.right * kBarWidth + s.all / 2) / s.all : 0;
    return std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
}

std::string date(std::time_t t, bool english) {
    char buf[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, english ? "%Y-%m-%d" : "%d.%m.%Y", &tm);
    return buf;
}

// The summary's texts: Hebrew in logical order (a terminal or a viewer shows it right to left),
// and English.
struct Texts {
    const char* nothing;   // then the path and ")."
    const char* recorded;  // then the path
    const char* bank;      // then the bank's name
    const char* in_use;
    const char* practice;
    const char* section;  // the headings of the sections' table
    const char* all_answers;
    const char* recent_runs;
    const char* of;          // "12 of 14"
    const char* unanswered;  // then "A 1, B 0, C 2"
    const char* exams;
    const char* exam_heading;
    const char* no_exam;
    const char* most_missed;
    const char* missed;  // "missed 1 of 3"
    const char* none;
    const char* review;     // then the figures
    const char* due_now;    // "N due now"
    const char* due_later;  // "M later"
    const char* next;       // then the date
    const char* no_review;
    const char* passed_over;  // after "(N"
    const char* start_not_read;
    const char* more_banks;   // after "N"
    const char* cannot_read;  // then the path and why
    const char* more_banks_one;
};
constexpr Texts kEnglish{
    "Nothing is recorded yet (",
    "Results recorded in ",
    "Bank ",
    ", the bank in use",
    "Practice: the share answered right",
    "  section",
    "all answers",
    "the last 5 runs",
    "of",
    "  not answered (a key that is no option's letter), not counted: ",
    "Exams: the best and the last grade",
    "  exam  taken  best  last  last taken",
    "  none taken yet",
    "Questions most often missed (in practice, exams and reviews)",
    "missed",
    "  none",
    "Review (lurmeta --review): ",
    " due now",
    " later",
    "; the next on ",
    "Review (lurmeta --review): no question to review",
    " lines outside the record's form, passed over)",
    "(only the record's last 16 MiB are read)",
    " more banks, used longer ago, are not shown",
    "The record of results cannot be read: ",
    "1 more bank, used longer ago, is not shown",
};
constexpr Texts kHebrew{
    "עדיין לא נשמרו תוצאות (",
    "תוצאות שנשמרו ב-",
    "מאגר ",
    ", המאגר שבשימוש",
    "תרגול: חלק התשובות הנכונות",
    "  חלק",
    "כל התשובות",
    "5 ההרצות האחרונות",
    "מתוך",
    "  לא נענו (מקש שאינו אות של תשובה), לא נספרו: ",
    "בחינות: הציון הטוב ביותר והאחרון",
    "  בחינה  פעמים  הטוב  האחרון  תאריך אחרון",
    "  עדיין לא נבחנת",
    "השאלות שטעית בהן הכי הרבה (בתרגול, בבחינות ובחזרה)",
    "טעית",
    "  אין",
    "חזרה (lurmeta --review): ",
    " לחזרה עכשיו",
    " אחר כך",
    "; הבאה ב-",
    "חזרה (lurmeta --review): אין שאלות לחזרה",
    " שורות שאינן בצורת הרשומה, לא נספרו)",
    "(נקראו רק 16 ה-MiB האחרונים של הרשומה)",
    " מאגרים נוספים, שבהם השתמשת לפני זמן רב יותר, אינם מוצגים",
    "אי אפשר לקרוא את רשומת התוצאות: ",
    "מאגר נוסף אחד, שבו השתמשת לפני זמן רב יותר, אינו מוצג",
};

std::string share(const Share& s, const Texts& t) {
    if (!s.all) return "  -";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d%% (%d %s %d)", (s.right * 100 + s.all / 2) / s.all, s.right, t.of, s.all);
    return buf;
}

std::string bank_title(const Figures& f, const Texts& t) {
    const std::string name = console::visible(f.name);  // a field of a file: no control character reaches the terminal
    return t.bank + (name.empty() ? f.hash : name + " (" + f.hash + ")") + (f.in_use ? t.in_use : "");
}

void print_bank(const Figures& f, std::string (*first_line)(int), const Texts& t, bool english, std::string& out) {
    auto line = [&out](const std::string& s) { out += cut(s, kColumns) + "\n"; };
    line(bank_title(f, t));
    out += "\n";
    line(t.practice);
    line(padded(t.section, kSectionWidth) + padded(t.all_answers, kShareWidth + kBarWidth + 3) + t.recent_runs);
    for (std::size_t k = 0; k < 3; ++k)
        line(padded("  " + std::string(1, kSectionBounds[k].name), kSectionWidth) +
             padded(share(f.sections[k], t), kShareWidth) + bar(f.sections[k]) + "   " +
             padded(share(f.recent[k], t), kShareWidth) + bar(f.recent[k]));
    if (f.unanswered[0] || f.unanswered[1] || f.unanswered[2]) {
        std::string counts;
        for (std::size_t k = 0; k < 3; ++k)
            counts += (k ? ", " : "") + std::string(1, kSectionBounds[k].name) + " " + std::to_string(f.unanswered[k]);
        line(t.unanswered + counts);
    }

    out += "\n";
    line(t.exams);
    line(f.exams.empty() ? t.no_exam : t.exam_heading);
    for (const auto& [exam, x] : f.exams) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %4d  %5d  %4d  %4d  ", exam, x.taken, x.best, x.last);
        line(buf + date(x.last_time, english));
    }

    out += "\n";
    line(t.most_missed);
    if (f.missed.empty()) line(t.none);
    for (const Missed& m : f.missed) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "  %4d  %s %d %s %d", m.question, t.missed, m.missed, t.of, m.answered);
        const std::string first = f.in_use && first_line ? console::visible(first_line(m.question)) : "";
        line(buf + (first.empty() ? "" : "  " + first));
    }

    out += "\n";
    if (!f.due && !f.later) {
        line(t.no_review);
    } else {
        line(t.review + std::to_string(f.due) + t.due_now + ", " + std::to_string(f.later) + t.due_later +
             (f.next ? t.next + date(f.next, english) : ""));
    }
}

using console::json_quoted;

}  // namespace

std::string_view outcome_name(Outcome o) {
    for (const auto& k : kOutcomes)
        if (k.outcome == o) return k.name;
    return "";
}

int exam_of(std::string_view part) { return part.starts_with("exam ") ? number(part.substr(5)) : 0; }

std::vector<Answer> read_answers(std::string_view text, std::size_t* passed_over) {
    std::vector<Answer> out;
    std::size_t passed = 0;
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        const std::string_view line = text.substr(0, end);
        if (line.empty() || line[0] == '#') continue;
        if (auto a = parse_answer(line))
            out.push_back(std::move(*a));
        else
            ++passed;
    }
    if (passed_over) *passed_over = passed;
    return out;  // what is left has no line end: cut short by a kill
}

std::time_t day_start(std::time_t t, int days) {
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += days;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::vector<Due> review_schedule(const std::vector<Answer>& record, const std::string& bank) {
    std::map<int, Due> scheduled;
    for (const Answer& a : record) {
        if (a.bank != bank || a.question <= 0) continue;
        if (a.outcome == Outcome::wrong) {
            scheduled[a.question] = {a.question, 1, day_start(a.time, kWaitDays[0])};
        } else if (a.outcome == Outcome::right && a.part == "review") {
            auto it = scheduled.find(a.question);
            if (it == scheduled.end()) continue;
            Due& d = it->second;
            if (d.step == static_cast<int>(std::size(kWaitDays))) {
                scheduled.erase(it);  // right after the last wait: learnt
                continue;
            }
            d.due = day_start(a.time, kWaitDays[d.step]);
            ++d.step;
        }
    }
    std::vector<Due> out;
    for (const auto& [n, d] : scheduled) out.push_back(d);
    return out;
}

std::vector<int> due_now(const std::vector<Due>& schedule, std::time_t now) {
    std::vector<int> out;
    for (const Due& d : schedule)
        if (d.due <= now) out.push_back(d.question);
    return out;
}

std::time_t next_due(const std::vector<Due>& schedule, std::time_t now) {
    std::time_t next = 0;
    for (const Due& d : schedule)
        if (d.due > now && (!next || d.due < next)) next = d.due;
    return next;
}

bool english_locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string_view s = v;
        return s == "en" || s.starts_with("en_") || s.starts_with("en.") || s.starts_with("en@");
    }
    return false;
}

std::string bank_hash(const std::string& dir) {
    const std::string prefix = dir.empty() ? "" : dir + "/";
    const BankFile ind(prefix + "xr.ind"), dat(prefix + "xr.dat");
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const unsigned char* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
    };
    auto mix_byte = [&mix](unsigned char b) { mix(&b, 1); };
    for (int n = kFirstQuestion; n <= kLastQuestion; ++n) {
        unsigned char raw[kTxt1Size];
        if (!ind.read_all_at(raw, sizeof raw, static_cast<off_t>(n) * kTxt1Size)) return "";
        const TXT1 q = decode_txt1(raw);
        // The record's fields: the letter, a zero byte, the four record numbers as little-endian
        // 16-bit numbers. The zero byte keeps the names that every record made so far holds.
        mix_byte(static_cast<unsigned char>(q.TA));
        mix_byte(0);
        for (int16_t t : {q.T1, q.T2, q.T3, q.T4}) {
            const auto u = static_cast<uint16_t>(t);
            mix_byte(static_cast<unsigned char>(u & 0xFF));
            mix_byte(static_cast<unsigned char>(u >> 8));
        }
        const int16_t runs[2][2] = {{q.T1, q.T2}, {q.T3, q.T4}};
        for (int r = 0; r < (kSectionA.holds(n) ? 2 : 1); ++r)
            for (int32_t line = runs[r][0]; line <= runs[r][1]; ++line) {
                TXT text;
                if (!dat.read_all_at(&text, sizeof text, static_cast<off_t>(line) * kTxtSize)) return "";
                const std::string_view tx = text.TX();
                mix(reinterpret_cast<const unsigned char*>(tx.data()), tx.size());
            }
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%012llx", static_cast<unsigned long long>(h >> 16));
    return buf;
}

std::string question_first_line(const std::string& dir, int n) {
    if (n < kFirstQuestion || n > kLastQuestion) return "";
    const std::string prefix = dir.empty() ? "" : dir + "/";
    const BankFile ind(prefix + "xr.ind"), dat(prefix + "xr.dat");
    unsigned char rec[kTxt1Size];
    if (!ind.read_all_at(rec, sizeof rec, static_cast<off_t>(n) * kTxt1Size)) return "";
    const TXT1 q = decode_txt1(rec);
    TXT line;
    if (q.T1 < 0 || q.T1 > q.T2 || !dat.read_all_at(&line, sizeof line, static_cast<off_t>(q.T1) * kTxtSize)) return "";
    return console::cp862_to_utf8(line.TX());
}

std::string summary_text(const std::vector<Answer>& record, const std::string& path, const std::string& in_use,
                         std::string (*first_line)(int), std::time_t now, bool english, const Passed& passed) {
    const Texts& t = english ? kEnglish : kHebrew;
    if (record.empty() && !passed.lines) return t.nothing + path + ").\n";
    std::string out = t.recorded + path + "\n";
    if (passed.start) out += std::string(t.start_not_read) + "\n";
    if (passed.lines) out += "(" + std::to_string(passed.lines) + t.passed_over + "\n";
    out += "\n";
    auto banks = figures_of(record, in_use, now);
    // Past kBanksShown, the banks whose last line is oldest are counted, not shown.
    std::size_t hidden = 0;
    if (banks.size() > kBanksShown) {
        std::unordered_map<std::string, std::size_t> last;  // bank: the place of its last line
        for (std::size_t k = 0; k < record.size(); ++k) last[record[k].bank] = k;
        std::vector<std::size_t> places;
        for (const Figures& f : banks)
            if (!f.in_use) places.push_back(last[f.hash]);
        const std::size_t keep = kBanksShown - banks.front().in_use;
        std::nth_element(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(keep - 1), places.end(),
                         std::greater<>());
        const std::size_t oldest_shown = places[keep - 1];
        hidden = banks.size();
        std::erase_if(banks, [&](const Figures& f) { return !f.in_use && last[f.hash] < oldest_shown; });
        hidden -= banks.size();
    }
    for (std::size_t k = 0; k < banks.size(); ++k) {
        if (k) out += "\n";
        print_bank(banks[k], first_line, t, english, out);
    }
    if (hidden)
        out += "\n" + (hidden == 1 ? std::string(t.more_banks_one) : std::to_string(hidden) + t.more_banks) + ".\n";
    return out;
}

std::string summary_problem(const std::string& what, bool english) {
    return (english ? kEnglish : kHebrew).cannot_read + what + ".\n";
}

std::string summary_json(const std::vector<Answer>& record, const std::string& in_use, std::string (*first_line)(int),
                         std::time_t now) {
    std::string out = "{\"banks\":[";
    const auto banks = figures_of(record, in_use, now);
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const Figures& f = banks[b];
        out += (b ? ",{" : "{") + std::string("\"name\":") + json_quoted(f.name) + ",\"hash\":" + json_quoted(f.hash) +
               ",\"inUse\":" + (f.in_use ? "true" : "false") + ",\"sections\":[";
        for (std::size_t k = 0; k < 3; ++k) {
            char buf[160];
            std::snprintf(
                buf, sizeof buf,
                "%s{\"section\":\"%c\",\"right\":%d,\"all\":%d,\"unanswered\":%d,\"recentRight\":%d,\"recentAll\":%d}",
                k ? "," : "", kSectionBounds[k].name, f.sections[k].right, f.sections[k].all, f.unanswered[k],
                f.recent[k].right, f.recent[k].all);
            out += buf;
        }
        out += "],\"exams\":[";
        bool first = true;
        for (const auto& [exam, x] : f.exams) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s{\"exam\":%d,\"taken\":%d,\"best\":%d,\"last\":%d}", first ? "" : ",",
                          exam, x.taken, x.best, x.last);
            out += buf;
            first = false;
        }
        out += "],\"missed\":[";
        for (std::size_t k = 0; k < f.missed.size(); ++k) {
            const Missed& m = f.missed[k];
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s{\"question\":%d,\"missed\":%d,\"answered\":%d,\"line\":", k ? "," : "",
                          m.question, m.missed, m.answered);
            out += buf + json_quoted(f.in_use && first_line ? first_line(m.question) : "") + "}";
        }
        out += "],\"due\":" + std::to_string(f.due) + ",\"later\":" + std::to_string(f.later) +
               ",\"next\":" + json_quoted(f.next ? date(f.next, false) : "") + "}";
    }
    return out + "]}";
}

}  // namespace drill
