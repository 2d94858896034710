// The fixed scripted session that the byte benchmark renders: every frame the program presents
// while it walks the opening screen, the menu, one question of each section and an exam.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace bench {

// One presented frame: the screen as the program showed it, with the cursor shown for a key read.
struct Shown {
    console::Screen screen;
    bool waiting_for_key = false;
    bool bell = false;
};

// The key script: one step per key wait.
std::vector<std::string> session_keys();

// Runs the program headless in dir (holding a bank) on the session's keys and returns every frame
// it presented, the last one at exit included; exit_code gets the program's exit code.
std::vector<Shown> record_session(const std::string& dir, int& exit_code);

}  // namespace bench
