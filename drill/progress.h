// What the record of results says of a student's progress: its lines read back, the schedule on
// which missed questions come back for review, and the summary of it all in Hebrew or English.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace drill {

// How a question was answered: right, wrong, or with a key that is no option's letter (Esc,
// Enter, a digit...), which the drill judges wrong but which is no mistake to learn from.
enum class Outcome { right, wrong, unanswered, none };  // none: the line of an exam's grade

// The texts of the record's result field, by outcome.
std::string_view outcome_name(Outcome o);

// One line of the record.
struct Answer {
    std::time_t time = 0;
    std::string run;
    std::string bank;       // the short hash that names a bank's contents
    std::string bank_name;  // the bank for people: its folder's name ("" in older records)
    std::string part;       // "A", "B", "C" (practice), "review", or "exam N"
    int question = 0;       // 0 on an exam's grade line
    Outcome outcome = Outcome::none;
    int grade = -1;  // an exam's grade; -1 on every other line
};

// The lines of a record's text that are not comments. A last line with no line end (cut short)
// is passed over, and so is every line outside the record's form or ranges (a section's own
// questions, exams 1 to 15, grades 0 to 100, a bank's hash of 12 hexadecimal digits), counted in
// *passed_over when it is given.
std::vector<Answer> read_answers(std::string_view text, std::size_t* passed_over = nullptr);

// What reading a record passed over, for the summary to say: lines outside its form, and its
// start when it was too long to read whole.
struct Passed {
    std::size_t lines = 0;
    bool start = false;
};

// The exam a part names ("exam 3": 3), or 0 when it names none.
int exam_of(std::string_view part);

// The review schedule (a Leitner schedule): a question answered wrongly anywhere comes back the
// next day; answered right in a review it waits 3, then 7, then 21 days, and right after the last
// wait it is done. Days are calendar days of the local clock, so a question comes back at the
// start of its day.
inline constexpr int kWaitDays[] = {1, 3, 7, 21};

struct Due {
    int question = 0;
    int step = 0;         // 1 to 4: the wait it is in, an index of kWaitDays plus one
    std::time_t due = 0;  // when it comes back
};

// The questions of bank that the record schedules, in question order.
std::vector<Due> review_schedule(const std::vector<Answer>& record, const std::string& bank);
// Those of them due at now.
std::vector<int> due_now(const std::vector<Due>& schedule, std::time_t now);
// The earliest time a question of the schedule comes back after now; 0 when none does.
std::time_t next_due(const std::vector<Due>& schedule, std::time_t now);

// The start of the local day that is days after the day of t.
std::time_t day_start(std::time_t t, int days);

// The language of the summaries: Hebrew, unless the locale (LC_ALL, LC_MESSAGES or LANG, the
// first that is set) is an English one.
bool english_locale();

// The short hash that names the contents of the compiled bank in dir ("" for the current
// directory): FNV-1a over the index records of questions 1 to 120 and every line they name, so
// that two banks that differ in anything a student sees get different names. "" when it cannot
// be read. It reads through files of its own, never the drill's.
std::string bank_hash(const std::string& dir);

// The first line of question n of the compiled bank in dir ("" for the current directory), as
// UTF-8; "" when it cannot be read. It reads through files of its own, never the drill's.
std::string question_first_line(const std::string& dir, int n);

// The summary of the record, as `lurmeta --results` prints it: for each bank (the one in use
// first) the share right per section in all and over the last runs with a chart, the best and the
// last grade of each exam taken, the questions most often missed with their first line, and what
// the review holds; lines of at most 80 columns. in_use is the hash of the bank in use ("" for
// none), and first_line gives the first line of one of its questions.
// At most kBanksShown banks are shown: the one in use and those used last; the others are counted.
inline constexpr std::size_t kBanksShown = 10;
std::string summary_text(const std::vector<Answer>& record, const std::string& path, const std::string& in_use,
                         std::string (*first_line)(int), std::time_t now, bool english, const Passed& passed = {});
// What --results says when the record cannot be read at all (what: the path and why).
std::string summary_problem(const std::string& what, bool english);

// The same figures as JSON for the page, which draws them: {"banks": [{"name", "hash", "inUse",
// "sections": [{"section", "right", "all", "unanswered", "recentRight", "recentAll"}], "exams":
// [{"exam", "taken", "best", "last"}], "missed": [{"question", "missed", "answered", "line"}],
// "due", "next"}]}.
std::string summary_json(const std::vector<Answer>& record, const std::string& in_use, std::string (*first_line)(int),
                         std::time_t now);

}  // namespace drill
