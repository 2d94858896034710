// The review of missed questions: its title screen, its run of questions, its summary screen,
// and the notice shown when nothing is due.
#include "drill/review.h"

#include <ctime>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/console.h"
#include "drill/progress.h"
#include "drill/question.h"
#include "drill/results.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "drill/furniture/furniture.h"

namespace drill {

using namespace console;

namespace {

// The texts, in display order as the screen shows them.
constexpr auto kName = cp862("      ת ו י ו ע ט   ל ו ג ר ת      ");  // practice of mistakes
static_assert(kName.size == 35);
constexpr auto kBack1 = cp862("    ,תרחמל תורזוח ןהב תיעטש תולאש");  // questions you missed come back the next day,
constexpr auto kBack2 = cp862(" .דוע ןתוא הקיחרמ הנוכנ הבושת לכו");  // and each right answer sends them further.
static_assert(kBack1.size == 33 && kBack2.size == 33);
constexpr auto kDueToday = cp862(" םויה הרזחל תולאש");                 // (a number, then) questions to review today
constexpr auto kNoneNow = cp862("           .וישכע הרזחל תולאש ןיא");  // no question to review now.
constexpr auto kNextOn = cp862("          ךיראתב רוזחת האבה הלאשה");   // the next question comes back on
constexpr auto kNoneYet = cp862("                 .הרזחל תולאש ןיא");  // no question to review.
constexpr auto kWrongBack =
    cp862("   .תרחמל ןאכ רוזחת הב העטתש הלאש");  // a question you miss comes back here the next day.
static_assert(kNoneNow.size == 33 && kNextOn.size == 33 && kNoneYet.size == 33 && kWrongBack.size == 33);

constexpr auto kSummary = cp862("הרזחה םוכיס");          // the review's summary
constexpr auto kRight = cp862(" תונוכנ תובושת");         // (a number, then) right answers
constexpr auto kWrong = cp862(" תויוגש תובושת");         // wrong answers
constexpr auto kUnanswered = cp862(" ונענ אל");          // not answered
constexpr auto kStillDue = cp862(" םויה הרזחל דוע");     // still to review today
constexpr auto kNextReview = cp862(" האבה הרזחה");       // (a date, then) the next review
constexpr auto kQuestionsThen = cp862(" תולאשה רפסמ");   // (a number, then) the number of questions
constexpr auto kAllDone = cp862("הרזחל תולאש דוע ןיא");  // no more questions to review

constexpr int kBackground = 10;  // of the review's banner: the sections have 14, 15 and 13, the exam 13

// A date as the screen shows it: day, month, year.
std::string day_of(std::time_t t) {
    char buf[16];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
    return buf;
}

// A number, then its label to the right of it, ending at column 37 of the 40-column screen: so
// the line reads, right to left, the label and then the number.
void COUNTLINE(int row, long number, std::string_view label) {
    const std::string n = std::to_string(number);
    GOTOXY(static_cast<int>(38 - label.size() - n.size()), row);
    WRITE(n);
    WRITE(label);
}

// Nothing is due: when the next question comes back, or that none will until one is missed.
void NOTHINGDUE(const std::vector<Due>& schedule) {
    furniture::TITLESCREEN(kBackground, kName);
    if (const std::time_t next = next_due(schedule, NOW())) {
        GOTOXY(5, 13);
        WRITE(kNoneNow);
        GOTOXY(5, 15);
        WRITE(kNextOn);
        const std::string day = day_of(next);
        GOTOXY(static_cast<int>(38 - day.size()), 17);
        WRITE(day);
    } else {
        GOTOXY(5, 13);
        WRITE(kNoneYet);
        GOTOXY(5, 15);
        WRITE(kWrongBack);
    }
    furniture::RET1();
    TEXTMODE(2);
}

// The end of a review: how many were right, and what is due next.
void REVIEWSUMMARY(const int counts[3], const std::vector<Due>& schedule) {
    CLRSCR();
    furniture::KOT();
    TEXTCOLOR(12);
    GOTOXY(30, 5);
    WRITE(kSummary);
    TEXTCOLOR(14);
    int row = 8;
    const std::string_view labels[] = {kRight, kWrong, kUnanswered};
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && !counts[2]) break;  // a key that is no letter, said only where it was typed
        GOTOXY(30, row);
        WRITE(counts[k]);
        WRITE(labels[k]);
        row += 2;
    }
    row += 1;
    const std::time_t now = NOW();
    GOTOXY(30, row);
    if (const auto still = due_now(schedule, now); !still.empty()) {
        WRITE(static_cast<int16_t>(still.size()));
        WRITE(kStillDue);
    } else if (const std::time_t next = next_due(schedule, now)) {
        WRITE(day_of(next));
        WRITE(kNextReview);
        int then = 0;
        for (const Due& d : schedule) then += d.due <= next;
        GOTOXY(30, row + 2);
        WRITE(static_cast<int16_t>(then));
        WRITE(kQuestionsThen);
    } else {
        WRITE(kAllDone);
    }
    furniture::RET1();
}

}  // namespace

void REVIEW() {
    const std::string bank = BANKHASH();
    std::vector<Answer> record = READRECORD();
    const std::vector<Due> schedule = review_schedule(record, bank);
    const std::vector<int> due = due_now(schedule, NOW());
    if (due.empty()) return NOTHINGDUE(schedule);

    furniture::TITLESCREEN(kBackground, kName);
    GOTOXY(5, 13);
    WRITE(kBack1);
    GOTOXY(5, 15);
    WRITE(kBack2);
    COUNTLINE(17, static_cast<long>(due.size()), kDueToday);
    furniture::RET1();
    TEXTMODE(2);

    int counts[3] = {0, 0, 0};  // right, wrong, not answered
    REVIEWING = true;
    std::size_t k = 0;
    while (k < due.size() && furniture::CH != 27) {
        I1 = static_cast<int16_t>(due[k++]);
        QUESTION();
        REVEAL();
        // This run's answers count for what is due next, recorded or not.
        record.push_back({NOW(), "", bank, "", "review", I1, LASTOUTCOME, -1});
        ++counts[LASTOUTCOME == Outcome::right ? 0 : LASTOUTCOME == Outcome::wrong ? 1 : 2];
        ++I1;
        furniture::RET();
    }
    REVIEWING = false;
    if (k) REVIEWSUMMARY(counts, review_schedule(record, bank));
}

}  // namespace drill
