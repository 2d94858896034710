// Steps that the end-to-end tests share: a bank directory, the program started on a terminal,
// a golden screen awaited, and the terminal's state checked after the end.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/screen_check.h"
#include "tests/support/fixture_bank.h"

#ifndef LURMETA_BIN
#error "LURMETA_BIN must name the lurmeta program"
#endif

namespace e2e {

// A fresh directory for one test, removed with everything in it at the end.
struct TempDir {
    std::string path = fixture::temp_dir();
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline Options in_dir(const std::string& dir, bool truecolor = false) {
    Options o;
    o.dir = dir;
    o.truecolor = truecolor;
    return o;
}

// The golden screen name, read once.
inline const GoldenScreen& golden(const std::string& name) {
    static std::map<std::string, GoldenScreen> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) it = loaded.emplace(name, load_golden(name)).first;
    return it->second;
}

// Waits until the terminal shows the golden screen name; a failure lists what differs.
inline ::testing::AssertionResult wait_screen(PtyTerminal& t, const std::string& name, const Compare& how = {}) {
    const GoldenScreen& g = golden(name);
    auto result = t.wait_for("screen '" + name + "'", [&] { return differences(t, g, how).empty(); });
    if (!result) result << "differences:\n" << first_differences(differences(t, g, how));
    return result;
}

// Waits for the opening screen to be complete, then passes it with a key.
inline ::testing::AssertionResult pass_opening(PtyTerminal& t) {
    auto shown = wait_screen(t, "opening");
    if (shown) t.type("x");
    return shown;
}

inline ::testing::AssertionResult at_menu(PtyTerminal& t) {
    auto opened = pass_opening(t);
    if (!opened) return opened;
    return wait_screen(t, "menu");
}

// The plain bank's question n on the screen, waiting for its answer.
inline ::testing::AssertionResult at_question(PtyTerminal& t, int n) {
    std::string badge = "[" + std::to_string(n) + "]", stem = "Question " + std::to_string(n);
    return t.wait_for("question " + std::to_string(n), [&] {
        return t.text(25, 74, static_cast<int>(badge.size())) == badge && t.shows(stem) && t.cursor_visible();
    });
}

// The menu left on the screen at the end, in 16 colours.
inline void expect_menu_stays(const PtyTerminal& t) {
    Compare how;
    how.cursor = false;
    EXPECT_EQ(first_differences(differences(t, golden("menu"), how)), "") << "the menu stays on the screen";
}

// The terminal after the end: its settings as before the start, every mode the program set
// reset by the last bytes it sent, and no process left behind.
inline ::testing::AssertionResult terminal_restored(const PtyTerminal& t) {
    std::string problems;
    std::string settings = termios_differences(t.termios_before(), t.termios_now());
    if (!settings.empty()) problems += "terminal settings not restored: " + settings + "\n";
    for (const std::string& m : modes_left_set(t.output())) problems += m + "\n";
    if (auto left = t.nothing_left(); !left) problems += std::string(left.message()) + "\n";
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
}

// A table row's name as a test's name: its words joined by underscores.
template <class Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace e2e
