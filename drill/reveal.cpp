// The solution reveal: the flash of the correct option line, the explanation listing and the
// correct-answer line.
#include "drill/reveal.h"

#include "console/codepage.h"
#include "console/console.h"
#include "drill/bank.h"
#include "drill/question.h"
#include "drill/rows.h"
#include "drill/state.h"

namespace drill {

using namespace console;

namespace {

constexpr auto kAnswerLabel = cp862(" :הנוכנה הבושתה ");  // the correct answer:
static_assert(kAnswerLabel.size == 16);

// One step of a flash: the line ST70 rewritten at row J in a colour, over one tone.
struct FlashStep {
    int colour;
    int hz;
    int ms;
};
constexpr FlashStep kCans[] = {{9, 240, 120}, {14, 340, 80}, {12, 440, 120}};
constexpr FlashStep kCans1[] = {{9, 440, 80}, {14, 400, 120}, {12, 400, 180}};

// Before any question has set J, J is 0: the positioning does nothing and ST70 is empty, so the
// flash rewrites no row and only its tones sound.
void FLASH(const FlashStep (&steps)[3]) {
    for (I6 = 1; I6 <= 4; ++I6) {
        for (const FlashStep& s : steps) {
            TEXTCOLOR(s.colour);
            GOTOXY(3, J);
            WRITE(ST70);
            SOUND(s.hz);
            DELAY(s.ms);
            NOSOUND();
        }
    }
}

}  // namespace

bool marked_cor(std::string_view line) { return line.size() >= 7 && line.substr(4, 3) == "COR"; }

void CANS() { FLASH(kCans); }

void CANS1() { FLASH(kCans1); }

void EXPLAIN() {
    I5 = 12;
    TEXTCOLOR(12);
    I3 = static_cast<int16_t>(I3 + kExplanationBelowVerdict);
    const int16_t first = TXTREC1.T3, last = TXTREC1.T4;
    READRUN(first, last);
    for (int32_t line = first; line <= last; ++line) {
        I2 = static_cast<int16_t>(line);
        READDAT(I2);
        const std::string_view tx = TXTREC.TX();
        I3 = line_row(I3, kRowsBeforeExplanationA, tx);
        if (tagged(tx, "(A)")) {
            I5 = 11;
            TEXTCOLOR(11);
        }
        if (marked_cor(tx) && I5 == 11)
            TEXTCOLOR(10);
        else if (I5 == 11)
            TEXTCOLOR(11);
        GOTOXY(3, I3);
        WRITE(tx);
        ++I3;
    }
}

void ANSLINE() {
    GOTOXY(kAnswerLineCol, kAnswerLineRow);
    WRITE(upcase(TXTREC1.TA));
    WRITE(kAnswerLabel);
}

// Sections B and C list an explanation under the correct-answer line, as section A lists its own
// under the verdict, when the question has one. A bank made for the first edition of the drill
// carries anything in T3 and T4 of these questions, since they were never read: only a run that
// lies inside xr.dat is listed, so such a bank shows what it always showed.
void REVEAL() {
    if (FORM() == 'A') {
        CANS();
        EXPLAIN();
    } else {
        CANS1();
        ANSLINE();
        if (INDAT(TXTREC1.T3, TXTREC1.T4)) {
            I3 = kAnswerLineRow;
            EXPLAIN();
        }
    }
}

}  // namespace drill
