// Practice sections A, B and C: title screen, question loop, continue prompts and Esc.
#include "drill/sections.h"

#include <string>

#include "console/codepage.h"
#include "console/console.h"
#include "drill/section_bounds.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "drill/state.h"
#include "drill/furniture/furniture.h"

namespace drill {

using namespace console;

namespace {

constexpr auto kNameA = cp862("          א     ק ל ח          ");      // part A
constexpr auto kNameB = cp862("            ב     ק ל ח            ");  // part B
constexpr auto kNameC = cp862("            ג     ק ל ח            ");  // part C
static_assert(kNameA.size == 31 && kNameB.size == 35 && kNameC.size == 35);

// Read the sentence, use the dictionary and choose the...
constexpr auto kRead = cp862("תא רחבו ןולימב רזעה .טפשמה תא ארק");
constexpr auto kFillA = cp862("         .רסחה תמלשהל םיאתמה עטקה");   // ...passage that fits to fill the gap.
constexpr auto kFillB = cp862("טפשמל  רתויב ותועמשמב המודה טפשמה");   // ...sentence closest in meaning to the
constexpr auto kFillB2 = cp862("                          .ירוקמה");  // ...source sentence.
constexpr auto kFillC = cp862("הלימל  םימיאתמה  יוטיבה  וא  הלימ");   // ...word or the phrase that fit the word
constexpr auto kFillC2 = cp862("                          תנמוסמה");  // ...that is marked
static_assert(kRead.size == 33 && kFillA.size == 33 && kFillB.size == 33 && kFillB2.size == 33 && kFillC.size == 33 &&
              kFillC2.size == 33);

struct Section {
    int16_t first;  // first question
    int16_t bound;  // the loop runs while I1 is below it
    int banner_background;
    std::string_view name;
    std::string_view instructions[3];  // rows 13, 15 and 17; empty: no line
};
const Section kSections[] = {
    {kSectionA.first, kSectionA.last + 1, 14, kNameA, {kRead, kFillA, {}}},
    {kSectionB.first, kSectionB.last + 1, 15, kNameB, {kRead, kFillB, kFillB2}},
    {kSectionC.first, kSectionC.last + 1, 13, kNameC, {kRead, kFillC, kFillC2}},
};

const Section* SECT = &kSections[0];  // the section being run

}  // namespace

void PRACTICE() {
    I1 = SECT->first;
    furniture::TITLESCREEN(SECT->banner_background, SECT->name);
    for (int k = 0; k < 3; ++k) {
        if (SECT->instructions[k].empty()) continue;
        GOTOXY(5, 13 + 2 * k);
        WRITE(SECT->instructions[k]);
    }
    furniture::RET1();
    TEXTMODE(2);
    while (I1 < SECT->bound && furniture::CH != 27) {
        QUESTION();
        REVEAL();
        ++I1;
        furniture::RET();
    }
}

void SECTA() {
    SECT = &kSections[0];
    PRACTICE();
}

void SECTB() {
    SECT = &kSections[1];
    PRACTICE();
}

void SECTC() {
    SECT = &kSections[2];
    PRACTICE();
}

}  // namespace drill
