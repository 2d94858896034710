// The console operations that the program calls by name: text modes, colours, cursor, writes,
// tones, waits, key reads and number entry, over the screen model and the keyboard device.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace console {

// Program-wide console state.
inline int16_t INOUTRES = 0;  // the last failure of a file operation or number entry; 0 for none
inline uint8_t KEYBASE = 0;   // the base layout's letter on the last key READCHAR gave, 0 when not known

// The codes INOUTRES records besides the system's error numbers.
inline constexpr int16_t kReadPastEnd = 100;  // a read at or beyond the end of a file
inline constexpr int16_t kFileNotOpen = 103;  // a record operation on a file that is not open
inline constexpr int16_t kNotANumber = 106;   // a number entry that is not a number

// What the program's current key wait asks for, for a page that shows keys to tap: an answer or
// a key to go on (the letters, Enter, Esc), a choice of the main menu (its digits too), or a number
// typed on a line (the digits).
enum class Asking : uint8_t { kKey, kMenuChoice, kNumber };

// The console's own state, reset by START.
struct ConsoleState {
    Backend* backend = nullptr;
    Screen screen;
    Keyboard keyboard;
    uint8_t startup_colour = 0x07;  // a terminal cannot report the cell under its cursor: grey on black
    bool bell = false;              // a bell written since the last frame
    int64_t last_stamp_us = -1;     // the last tone change or end of a DELAY, for what follows at once
    std::string numline;            // the entry line of READNUM, kept for the next call
    std::size_t numpos = 0;         // where the next READNUM goes on in it
    Asking asking = Asking::kKey;   // what the key waits ask for now
};
inline ConsoleState g_console;
inline Screen& screen() { return g_console.screen; }

// Starts the console services on a backend: the state of a program that has just been loaded on
// an 80 x 25 colour screen (text mode 3), with 14 on 0 current.
void START(Backend& backend);

void TEXTMODE(int mode);
void CLRSCR();
// Ctrl-Break takes effect at a key read or a text write: the waiting keys are dropped, "^C" and a
// line end are written, and the program ends with exit code 255.
[[noreturn]] void take_break();
inline void check_break() {
    if (g_break) take_break();
}

// A move and a character are written from here, not across files: a page frame is some 200 of
// each.
inline void GOTOXY(int col, int row) { g_console.screen.go_to(col, row); }
void TEXTCOLOR(int colour);
void TEXTBACKGROUND(int colour);
void WRITE(std::string_view text);  // code page 862 bytes
inline void WRITE(char c) {
    check_break();
    if (g_console.screen.put(static_cast<uint8_t>(c))) g_console.bell = true;
}
void WRITE(long n);
inline void WRITE(int n) { WRITE(static_cast<long>(n)); }
void SOUND(int hz);
void NOSOUND();
void DELAY(int ms);
char READCHAR();
// A signed integer typed on one line; the value as read in full (saturated far beyond any
// 16-bit range, so that a comparison with a small range stays true to what was typed).
long long READNUM();

// After one of the program's own system calls was interrupted by a signal: lets the backend act on
// the signal at once, as at a wait, without showing anything. A signal that ends the program
// unwinds from here (Ctrl-Break as at a write); otherwise it returns, and the call is made again.
void after_interrupt();

// A wait of ms that shows nothing, for a program that waits on something outside it (a lock):
// the backend goes on taking keys and looking at signals, so that Ctrl-Break and a signal that
// ends the program end it from here. Without a backend (the bank tool), a plain sleep.
void idle_ms(int ms);

// Shows the current screen (the renderer sends only what changed). Called at every wait, and by
// main at exit.
void FLUSH(bool waiting_for_key = false);

}  // namespace console
