// A question of a bank as the program itself draws it: the program's own question screen and
// reveal, run on the headless console with a scripted answer key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"

namespace banktool {

struct Shown {
    console::Screen before;  // at the wait for the answer key
    console::Screen after;   // once the reveal has ended
    char key = 0;            // the key that answered
    bool right = false;
};

// Opens the bank in dir and shows question n, answered with key (by default the correct letter);
// wrong picks the first of A to D that is not correct instead. Throws drill::BankError when the
// program would not open the bank. The working directory is as before afterwards.
Shown show(const std::string& dir, int n, std::optional<char> key, bool wrong);

// A screen as text, one line per row: with colours as ANSI escapes when ansi is set.
std::string screen_text(const console::Screen& screen, bool ansi, bool truecolor);

}  // namespace banktool
