// The question screen and its judging, in the three forms of sections A, B and C.
#include "drill/question.h"

#include "console/codepage.h"
#include "console/console.h"
#include "console/keyboard_layout.h"
#include "drill/bank.h"
#include "drill/section_bounds.h"
#include "drill/results.h"
#include "drill/rows.h"
#include "drill/state.h"
#include "drill/furniture/furniture.h"

namespace drill {

using namespace console;

namespace {

constexpr auto kInstructA = cp862("םיאתמה עטקה תא רחב");                     // choose the fitting passage
constexpr auto kInstructB = cp862(".רתויב המודה תועמשמה לעב טפשמה תא רחב");  // choose the sentence closest in meaning.
constexpr auto kInstructC =
    cp862("תנמוסמה הלימל םימיאתמה יוטיבה וא הלימה תא רחב");  // choose the word or phrase that fits the marked word
static_assert(kInstructA.size == 18 && kInstructB.size == 37 && kInstructC.size == 45);

constexpr auto kGood = cp862("הפי ");   // good
constexpr auto kWrong = cp862("יוגש");  // wrong

constexpr Form kFormA{kInstructA, 30, 4, 0, 1};
constexpr Form kFormB{kInstructB, 20, 5, 2, 2};
constexpr Form kFormC{kInstructC, 17, 5, 2, 2};

// Right answer: the word turns from 7 to 12 four times over a rising 260-340-440 Hz figure.
void GOOD() {
    for (I6 = 1; I6 <= 4; ++I6) {
        TEXTCOLOR(7);
        GOTOXY(45, I3);
        WRITE(kGood);
        SOUND(260);
        DELAY(100);
        SOUND(340);
        DELAY(100);
        TEXTCOLOR(12);
        GOTOXY(45, I3);
        WRITE(kGood);
        SOUND(440);
        DELAY(100);
        NOSOUND();
    }
}

// Wrong answer: the word once in colour 7, over four falling 260-140 Hz buzzes.
void WRONG() {
    TEXTCOLOR(7);
    GOTOXY(45, I3);
    WRITE(kWrong);
    for (I6 = 1; I6 <= 4; ++I6) {
        SOUND(260);
        DELAY(120);
        SOUND(140);
        DELAY(80);
        NOSOUND();
    }
}

}  // namespace

char FORM() { return I1 <= kSectionA.last ? 'A' : I1 <= kSectionB.last ? 'B' : 'C'; }

const Form& form_of(char form) {
    switch (form) {
        case 'A': return kFormA;
        case 'B': return kFormB;
        default: return kFormC;
    }
}

char upcase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool tagged(std::string_view line, std::string_view tag) { return line.substr(0, 3) == tag; }

void QUESTION() {
    const Form& f = form_of(FORM());
    CLRSCR();
    furniture::KOT();
    TEXTCOLOR(15);
    GOTOXY(f.instruction_col, 3);
    WRITE(f.instruction);
    TEXTCOLOR(14);
    GOTOXY(74, 25);
    WRITE('[');
    WRITE(I1);
    WRITE(']');

    READIND(I1);
    const char correct[] = {'(', upcase(TXTREC1.TA), ')'};
    const std::string_view correct_tag(correct, 3);
    // Each line is read just before it is written: nothing of the question is kept but the current
    // records.
    I3 = f.first_row;
    const int16_t first = TXTREC1.T1, last = TXTREC1.T2;  // both bounds taken once
    READRUN(first, last);
    for (int32_t line = first; line <= last; ++line) {
        I2 = static_cast<int16_t>(line);
        READDAT(I2);
        const std::string_view tx = TXTREC.TX();
        I3 = line_row(I3, f.rows_before_a, tx);
        if (tagged(tx, "(A)")) TEXTCOLOR(13);
        if (tagged(tx, correct_tag)) {
            J = I3;
            ST70 = tx;
        }
        GOTOXY(3, I3);
        WRITE(tx);
        ++I3;
    }
    I3 = static_cast<int16_t>(I3 + f.rows_after_list);

    CH1 = READCHAR();
    // The key the student meant: with the Hebrew layout on, the key marked A types ש. A terminal
    // that says where the key stands in the base layout says it for every letter.
    const char meant = console::KEYBASE ? static_cast<char>(console::KEYBASE) : console::latin_key(CH1);
    const bool right = upcase(CH1) == upcase(TXTREC1.TA) || upcase(meant) == upcase(TXTREC1.TA);
    if (right && INEXAM) RANS += 12.5;  // the exam's scoring point, before the feedback
    // A key that is no option's letter (Esc, Enter, a digit...) is judged wrong, as the drill
    // always has, but recorded as not answered: it is no mistake to learn from.
    auto option = [](char c) { return upcase(c) >= 'A' && upcase(c) <= 'D'; };
    RECORDANSWER(right ? Outcome::right : option(CH1) || option(meant) ? Outcome::wrong : Outcome::unanswered);
    if (right)
        GOOD();
    else
        WRONG();
}

}  // namespace drill
