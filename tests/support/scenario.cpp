// The scenario runner: the real program on the headless console, and golden screens.
#include "tests/support/scenario.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "drill/bank.h"
#include "shell/program.h"

#ifndef LURMETA_TEST_DIR
#error "LURMETA_TEST_DIR must name the tests' source directory"
#endif

namespace scenario {

// Runs the program to its end on a given backend and turns the exceptions that stop it into an
// exit code. A scripted run builds on this and collects what the headless backend recorded, and a
// screen's dump can then be held against a stored text. The bank directory and the console's
// screen are global, so runs must follow one another, not overlap.
int run_on(const std::string& dir, console::Backend& backend) {
    drill::BANKDIR = dir;
    int code = 0;
    try {
        console::START(backend);
        shell::LURMETA();
    } catch (const console::ExitRequest& e) {
        code = e.code;
    } catch (const drill::BankError&) {
        code = 1;
    } catch (const headless::ScriptEnd&) {
        code = -1;
    }
    drill::BANKDIR.clear();
    return code;
}

Run run(const std::string& dir, const std::vector<std::string>& keys, bool keep_screens) {
    Run result;
    headless::Headless backend(keys);
    // Each screen is copied at the wait, since the program goes on drawing afterwards.
    if (keep_screens) backend.on_key_wait = [&](const console::Screen& s) { result.waits.push_back(s); };
    result.exit_code = run_on(dir, backend);
    result.tones = backend.tones.events;
    result.beeps = backend.beeps;
    result.last = console::screen();
    return result;
}

std::string dump(const console::Screen& s) { return s.dump(); }

std::string golden(const std::string& name, const console::Screen& s) {
    std::string path = std::string(LURMETA_TEST_DIR) + "/golden/" + name + ".txt";
    std::string got = dump(s);
    // Only the exact value "1" rewrites the file, and then nothing is compared; "0" or "yes" still
    // compares.
    const char* update = std::getenv("LURMETA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path) << got;
        return "";
    }
    std::ifstream in(path);
    if (!in) return "no golden file " + path + " (run with LURMETA_UPDATE_GOLDEN=1 to make it)";
    std::stringstream want;
    want << in.rdbuf();
    if (want.str() == got) return "";
    return "screen differs from " + path + ":\n--- want\n" + want.str() + "--- got\n" + got;
}

}  // namespace scenario
