// The page frame, the page header and the two continue prompts.
#include "drill/furniture/furniture.h"

#include "console/console.h"

namespace furniture {

using namespace console;

namespace {
constexpr char kTopLeft = char(218), kTopRight = char(191), kBottomLeft = char(192), kBottomRight = char(217);
constexpr char kEdge = char(196), kSide = char(179);

constexpr auto kRetPrompt = cp862("ESC-האיציל ENTER-ךשמהל  שקה");  // press ENTER to continue, ESC to exit
constexpr auto kRet1Prompt = cp862(" ENTER-ךשמהל  שקה");           // press ENTER to continue
static_assert(kRetPrompt.size == 27 && kRet1Prompt.size == 17);

void put(int col, int row, char c) {
    GOTOXY(col, row);
    WRITE(c);
}
}  // namespace

void WIND() {
    put(X1, Y1, kTopLeft);
    put(X2, Y1, kTopRight);
    put(X1, Y2, kBottomLeft);
    put(X2, Y2, kBottomRight);
    for (I = static_cast<int16_t>(X1 + 1); I <= X2 - 1; ++I) {
        put(I, Y1, kEdge);
        put(I, Y2, kEdge);
    }
    for (I = static_cast<int16_t>(Y1 + 1); I <= Y2 - 1; ++I) {
        put(X1, I, kSide);
        put(X2, I, kSide);
    }
}

void KOT() {
    TEXTCOLOR(12);
    CLRSCR();
    GOTOXY(1, 1);
    WRITE(TITLE);
    GOTOXY(55, 1);
    WRITE(CREDIT);
    TEXTCOLOR(9);
    X1 = 1;
    X2 = 80;
    Y1 = kFrameTop;
    Y2 = kFrameBottom;
    WIND();
}

void RET() {
    TEXTCOLOR(12);
    GOTOXY(25, 25);
    WRITE(kRetPrompt);
    CH = READCHAR();
}

void RET1() {
    GOTOXY(20, 25);
    WRITE(kRet1Prompt);
    CH = READCHAR();
}

}  // namespace furniture
