// Records the scripted session: a backend that keeps a copy of every presented screen and leaves
// keys and time to the headless backend.
#include "bench/session.h"

#include "backends/headless/headless.h"
#include "console/console.h"
#include "tests/support/scenario.h"

namespace bench {
namespace {

// The plain fixture bank's right letter for question n, and a wrong one.
std::string right(int n) { return std::string(1, "abcd"[(n - 1) % 4]); }
std::string wrong(int n) { return std::string(1, "bcda"[(n - 1) % 4]); }

class Recorder final : public console::Backend {
public:
    explicit Recorder(std::vector<std::string> keys) : inner_(std::move(keys)) {}

    void present(const console::Screen& screen, console::Keyboard& kb, bool waiting_for_key, int bells) override {
        shown.push_back({screen, waiting_for_key, bells > 0});
        inner_.present(screen, kb, waiting_for_key, bells);
    }
    void wait_key(console::Keyboard& kb) override { inner_.wait_key(kb); }
    void wait_until(int64_t deadline_us, console::Keyboard& kb) override { inner_.wait_until(deadline_us, kb); }
    int64_t now_us() override { return inner_.now_us(); }
    console::ToneSink& speaker() override { return inner_.speaker(); }

    std::vector<Shown> shown;

private:
    headless::Headless inner_;
};

}  // namespace

std::vector<std::string> session_keys() {
    std::vector<std::string> keys = {"x"};  // the opening screen's key
    // Section A right, B wrong, C right: each a title screen, one question, its verdict and
    // reveal, then Esc at the continue prompt.
    keys.insert(keys.end(), {"1", "\r", right(1), "\x1b"});
    keys.insert(keys.end(), {"2", "\r", wrong(31), "\x1b"});
    keys.insert(keys.end(), {"3", "\r", right(91), "\x1b"});
    // Exam 1 asks 1, 2, 31-34, 91 and 92: five right and three wrong, then its result.
    keys.insert(keys.end(), {"4", "1\r"});
    const int exam[] = {1, 2, 31, 32, 33, 34, 91, 92};
    for (int k = 0; k < 8; ++k) keys.insert(keys.end(), {k < 5 ? right(exam[k]) : wrong(exam[k]), "\r"});
    keys.insert(keys.end(), {"\r", "\x1b"});  // past the result, then Esc at the menu
    return keys;
}

std::vector<Shown> record_session(const std::string& dir, int& exit_code) {
    Recorder backend(session_keys());
    exit_code = scenario::run_on(dir, backend);
    // As the real program does at exit: the last frame, without the cursor.
    backend.shown.push_back({console::screen(), false, false});
    return backend.shown;
}

}  // namespace bench
