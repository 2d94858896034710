// Plays a tone figure through the real speaker the way the program does, for the speaker's
// tests: SOUND, NOSOUND and DELAY through the console, on a backend whose clock is the monotonic
// clock and whose speaker is the one open_speaker() gives.
//
// usage: tone_driver HZ:MS...
//        tone_driver --load-error    (prints why SDL2 cannot be loaded, nothing when it can)
// Each step sounds HZ hertz (NOSOUND for 0), then waits MS milliseconds. "before" and "after"
// are written on standard error around the speaker's life, so that a test can tell that nothing
// else reached standard error and that it still works once the speaker is gone; and a complaint
// if the sound device took over SIGINT or SIGTERM, which belong to the terminal.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "backends/sdl/library.h"
#include "backends/sdl_audio/speaker.h"

namespace {

class RealTime final : public console::Backend {
public:
    explicit RealTime(console::ToneSink& speaker) : speaker_(speaker) {}

    void present(const console::Screen&, console::Keyboard&, bool, int) override {}
    void wait_key(console::Keyboard&) override {}  // never called: a figure reads no key
    void wait_until(int64_t deadline_us, console::Keyboard&) override {
        using namespace std::chrono;
        std::this_thread::sleep_until(steady_clock::time_point(microseconds(deadline_us)));
    }
    int64_t now_us() override { return console::monotonic_us(); }
    console::ToneSink& speaker() override { return speaker_; }

private:
    console::ToneSink& speaker_;
};

struct Step {
    int hz = 0;
    int ms = 0;
};

bool default_action(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

bool parse(const char* arg, Step& step) {
    int used = 0;
    return std::sscanf(arg, "%d:%d%n", &step.hz, &step.ms, &used) == 2 && arg[used] == '\0' && step.hz >= 0 &&
           step.ms >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--load-error") == 0) {
        std::fputs(sdl::load_error().c_str(), stdout);
        return 0;
    }
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        Step step;
        if (!parse(argv[i], step)) {
            std::fprintf(stderr, "usage: tone_driver HZ:MS...\n");
            return 2;
        }
        steps.push_back(step);
    }

    std::fputs("before\n", stderr);
    {
        auto speaker = sdl_audio::open_speaker();
        RealTime backend(*speaker);
        console::START(backend);
        for (Step step : steps) {
            if (step.hz > 0)
                console::SOUND(step.hz);
            else
                console::NOSOUND();
            console::DELAY(step.ms);
        }
        if (!default_action(SIGINT) || !default_action(SIGTERM)) std::fputs("signal handlers changed\n", stderr);
    }
    std::fputs("after\n", stderr);
    return 0;
}
