// Runs the whole program on the headless backend from a key script, and compares screens with
// golden files.
#pragma once

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "console/screen.h"

namespace scenario {

struct Run {
    int exit_code = -1;                  // -1: the script ran out while the program waited for a key
    std::vector<console::Screen> waits;  // the screen at each key wait, in order
    std::vector<console::ToneEvent> tones;
    int beeps = 0;         // short beeps: bells written, keys the full keyboard dropped
    console::Screen last;  // the screen when the program ended
};

// Runs lurmeta's main routine in dir (holding the bank) with one script step per key wait.
Run run(const std::string& dir, const std::vector<std::string>& keys, bool keep_screens = true);

// Runs lurmeta's main routine in dir on backend; returns its exit code (1 for a bank error, -1
// when a headless script ran out while the program waited for a key).
int run_on(const std::string& dir, console::Backend& backend);

// A screen as golden text: the characters (UTF-8), then the attributes, then the cursor.
std::string dump(const console::Screen& s);

// Compares a screen with tests/golden/<name>.txt; with LURMETA_UPDATE_GOLDEN=1 in the
// environment, writes the file instead. Returns "" when they agree, else what differs.
std::string golden(const std::string& name, const console::Screen& s);

}  // namespace scenario
