// Start-up, the opening screen and the main menu.
#include "shell/program.h"

#include "console/codepage.h"
#include "console/console.h"
#include "drill/bank.h"
#include "drill/exam.h"
#include "drill/results.h"
#include "drill/review.h"
#include "drill/sections.h"
#include "drill/state.h"
#include "drill/furniture/furniture.h"
#include "shell/globals.h"

namespace shell {

using namespace console;
using namespace furniture;

namespace {

// The opening screen's title block: "Lurmeta" spaced out on row 4, blank rows 5 to 8 otherwise.
constexpr auto kTitleWord = cp862("   L u r m e t a  ");  // centred, the odd blank on the left
constexpr auto kBlank18 = cp862("                  ");
// The credit box: the program's name and year, what it is, how to get help (HELPLINE).
constexpr auto kBlank26 = cp862("                          ");
constexpr auto kCredit2 = cp862(" English Bagrut practice  ");
static_assert(kTitleWord.size == 18 && kBlank18.size == 18);
static_assert(kBlank26.size == 26 && kCredit2.size == 26);

constexpr auto kHeading = cp862("י ש א ר   ך ס מ");  // main screen, its letters spaced
static_assert(kHeading.size == 15);
constexpr auto kOption1 = cp862("<1> ..........רסחה תא םלשה");  // 1 ... complete the missing part
constexpr auto kOption2 = cp862("<2> ...ליבקמה טפשמה תא רחב");  // 2 ... choose the parallel sentence
constexpr auto kOption3 = cp862("<3> ......... הלימה תא שרפ");  // 3 ... explain the word
constexpr auto kOption4 = cp862("<4> ................תוניחב");  // 4 ... exams
constexpr auto kOption5 = cp862("Esc .................האיצי");  // Esc ... exit
constexpr std::string_view kOptions[] = {kOption1, kOption2, kOption3, kOption4, kOption5};
static_assert(kOption1.size == 26 && kOption2.size == 26 && kOption3.size == 26 && kOption4.size == 26 &&
              kOption5.size == 26);

void write_at(int col, int row, std::string_view text) {
    GOTOXY(col, row);
    WRITE(text);
}

}  // namespace

void OPENING() {
    CLRSCR();
    TEXTMODE(1);
    for (I = 1; I <= 24; ++I) {
        for (int col = 2; col <= 38; col += 4) write_at(col, I, std::string_view("\xBA", 1));  // ║
        DELAY(40);
    }
    TEXTCOLOR(0);
    TEXTBACKGROUND(7);
    const std::string_view title[] = {kTitleWord, kBlank18, kBlank18, kBlank18, kBlank18};  // one word
    LINES(4, 4, title);
    const std::string_view credit[] = {kBlank26, CREDIT1, kBlank26, kCredit2, kBlank26, HELPLINE, kBlank26};
    LINES(12, 17, credit);
    GOTOXY(1, 1);
    CH = READCHAR();
}

void MENU() {
    CH2 = ' ';
    while (CH2 != 27) {
        KOT();
        TEXTCOLOR(12);
        write_at(35, 4, kHeading);
        TEXTCOLOR(14);
        for (int k = 0; k < 5; ++k) write_at(25, 7 + 2 * k, kOptions[k]);
        g_console.asking = Asking::kMenuChoice;
        CH2 = READCHAR();
        g_console.asking = Asking::kKey;
        switch (CH2) {
            case '1': drill::SECTA(); break;
            case '2': drill::SECTB(); break;
            case '3': drill::SECTC(); break;
            case '4': drill::EXAM(); break;
            default: break;
        }
    }
}

Ending RUN(console::Backend& backend) {
    Ending end;
    try {
        START(backend);
        LURMETA();
    } catch (const ExitRequest& e) {
        end.code = e.code;
        end.signal = e.signal;
    } catch (const drill::BankError& e) {
        end.code = 1;
        end.problems = e.problems;
    } catch (const std::exception& e) {
        end.code = 1;
        end.problems = {e.what()};
    }
    return end;
}

void LURMETA() {
    drill::RESETDRILL();
    drill::NEWRUN();
    CH = CH2 = 0;
    if (REVIEWRUN) {
        drill::OPENBANK();
        drill::REVIEW();
        return;
    }
    OPENING();
    TEXTMODE(2);
    drill::OPENBANK();
    MENU();
}

}  // namespace shell
