// The exam's title screen and number entry, its three runs of questions and its result screen.
#include "drill/exam.h"

#include "console/codepage.h"
#include "console/console.h"
#include "drill/section_bounds.h"
#include "drill/question.h"
#include "drill/results.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "drill/furniture/furniture.h"

namespace drill {

using namespace console;

namespace {
constexpr auto kExamsName = cp862("           ת ו נ י ח ב           ");  // exams, 11 blanks either side
constexpr auto kPrompt = cp862(":(1-15) הניחב רפסמ שקה");                // enter the exam number (1-15):
constexpr auto kExamNumber = cp862(" רפסמ ןחבמ");                        // exam number
constexpr auto kGrade = cp862(" ךנויצ");                                 // your grade
static_assert(kExamsName.size == 33 && kPrompt.size == 22 && kExamNumber.size == 10 && kGrade.size == 6);

// Each exam asks two questions of section A, four of B and two of C: exam n the n-th run of each.
struct ExamRun {
    const SectionBounds& section;
    int per_exam;
};
constexpr ExamRun kExamRuns[] = {{kSectionA, 2}, {kSectionB, 4}, {kSectionC, 2}};
}  // namespace

std::vector<int16_t> exam_questions(int n) {
    std::vector<int16_t> out;
    for (const ExamRun& run : kExamRuns)
        for (int k = 0; k < run.per_exam; ++k)
            out.push_back(static_cast<int16_t>(run.section.first + run.per_exam * (n - 1) + k));
    return out;
}

void EXAMQ() {
    QUESTION();  // a right answer scores 12.5 at the moment it is judged
    REVEAL();
    ++I1;
    furniture::RET1();
}

void RESULT() {
    CLRSCR();
    furniture::KOT();
    TEXTCOLOR(12);
    GOTOXY(30, 5);
    WRITE(I8);
    WRITE(kExamNumber);
    IANS = static_cast<int16_t>(RANS);  // the integer part: 37.5 gives 37
    TEXTCOLOR(14);
    GOTOXY(30, 8);
    WRITE(IANS);
    WRITE(kGrade);
    RECORDGRADE();
    furniture::RET1();
}

void EXAM() {
    furniture::TITLESCREEN(13, kExamsName);
    GOTOXY(8, 15);
    WRITE(kPrompt);

    I8 = 16;
    RANS = 0;
    while (I8 < 1 || I8 > 15) {
        GOTOXY(5, 15);
        WRITE("   ");
        GOTOXY(5, 15);
        long long n = READNUM();  // compared in full, as read
        if (n >= 1 && n <= 15) I8 = static_cast<int16_t>(n);
    }

    INEXAM = true;
    TEXTMODE(2);
    for (const ExamRun& run : kExamRuns) {  // A: 2n-1 and 2n, B: 4n+27 to 4n+30, C: 2n+89 and 2n+90
        I1 = static_cast<int16_t>(run.section.first + run.per_exam * (I8 - 1));
        while (I1 < run.section.first + run.per_exam * I8) EXAMQ();
    }
    INEXAM = false;
    RESULT();
}

}  // namespace drill
