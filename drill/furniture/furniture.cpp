// The page frame, the page header and the two continue prompts.
#include "drill/furniture/furniture.h"

#include <algorithm>
#include <array>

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

void LINES(int col, int row, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) {
        GOTOXY(col, row++);
        WRITE(line);
    }
}

// Blanks enough for any line of a 40-column screen: the boxes are cut from them, not allocated.
constexpr std::string_view kBlanks = "                                        ";

void BANNER(std::string_view name) {
    const std::string_view blank = kBlanks.substr(0, name.size());
    std::array<char, 40> title{};
    std::copy(blank.begin(), blank.end(), title.begin());
    const std::string_view t = TITLE;
    std::copy(t.begin(), t.end(), title.begin() + (blank.size() - t.size()) / 2);
    const std::string_view lines[] = {blank, {title.data(), blank.size()}, blank, name, blank};
    LINES(5, 5, lines);
}

void CREDITBOX() {
    TEXTBACKGROUND(11);
    const std::string_view blank = kBlanks.substr(0, 26);
    const std::string_view lines[] = {blank, CREDIT1, blank};
    LINES(12, 20, lines);
}

void TITLESCREEN(int background, std::string_view name) {
    // A switch of text mode clears the screen in attribute 7 and makes the start-up colour (grey
    // on black) current, so clearing before it or after it leaves the same screen.
    TEXTMODE(1);
    CLRSCR();
    TEXTCOLOR(0);
    TEXTBACKGROUND(background);
    BANNER(name);
    CREDITBOX();
    TEXTCOLOR(12);
    TEXTBACKGROUND(0);
}

}  // namespace furniture
