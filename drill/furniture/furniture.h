// What the 80-column work screens share: the page frame, the page header and the continue prompts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/codepage.h"

namespace furniture {

// The furniture's program-wide variables.
inline char CH = 0;    // key left by the opening screen and by the continue prompts RET and RET1
inline int16_t I = 0;  // loop counter of the bar animation and of the frame's edges
inline int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // corners of the page frame drawn by WIND

inline constexpr auto TITLE = console::cp862("Lurmeta");
inline constexpr auto CREDIT = console::cp862("Lurmeta drill (c) 2026");  // the header's credit line
static_assert(CREDIT.size == 22);
// Credit line 1 of the opening screen and of the title screens: the program's name and the year.
inline constexpr auto CREDIT1 = console::cp862("    Lurmeta team, 2026    ");
static_assert(CREDIT1.size == 26);

// The page frame that KOT draws: its top and bottom rows; what a page shows stands between them.
inline constexpr int16_t kFrameTop = 2;
inline constexpr int16_t kFrameBottom = 24;

void WIND();  // a single-line frame with corners (X1,Y1) and (X2,Y2), in the current colour
void KOT();   // clear the screen, page header on row 1, page frame over rows 2 to 24
void RET();   // "press ENTER to continue, ESC to exit" at (25,25) in colour 12; one key into CH
void RET1();  // "press ENTER to continue" at (20,25) in the current colour; one key into CH

// Writes lines one below the other from (col, row), in the current colours.
void LINES(int col, int row, std::span<const std::string_view> lines);
// A 40-column banner of five lines at column 5 on rows 5 to 9, in the current colours: blank,
// the title centred, blank, name (already as wide as the banner), blank.
void BANNER(std::string_view name);
// The three-line credit box at column 12 on rows 20 to 22, on background 11.
void CREDITBOX();
// The title screen of a practice section or of the exam: 40 columns, cleared, the banner with
// name in colour 0 on background, the credit box; leaves colour 12 on 0 current.
void TITLESCREEN(int background, std::string_view name);

}  // namespace furniture
