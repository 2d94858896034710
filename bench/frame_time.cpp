// The renderer's time to make a frame, alone: the screens of the scripted session at its key
// waits (each a whole new screen or most of one), and the two screens the latency benchmark
// flips between (the menu and section A's title), rendered round after round in one process.
// Small enough to run under perf.
//
// usage: frame_time [ROUNDS]   (ROUNDS: how many times each sequence is rendered, 2000 unless given)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/terminal/renderer.h"
#include "bench/figures.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

// Nanoseconds per frame over rounds of the whole sequence, for a renderer made once: the least of
// ten batches, since a shared machine only ever adds time.
double per_frame_ns(const std::vector<console::Screen>& screens, int rounds, bool truecolor, std::size_t& bytes) {
    terminal::Renderer renderer(truecolor, {.repeat = true, .back_colour_erase = true});
    renderer.set_synchronized_output(true);
    double least = 0;
    for (int batch = 0; batch < 10; ++batch) {
        auto start = bench::Clock::now();
        for (int k = 0; k < rounds / 10 + 1; ++k)
            for (const console::Screen& s : screens) bytes += renderer.frame(s, true, false).size();
        double ns = bench::us_between(start, bench::Clock::now()) * 1000.0 / (rounds / 10 + 1) /
                    static_cast<double>(screens.size());
        if (batch == 0 || ns < least) least = ns;
    }
    return least;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    // The session's key waits; the menu is the second and section A's title the third.
    scenario::Run run =
        scenario::run(dir, {"x", "1", "\r", "b", "\x1b", "2", "\r", "a", "\x1b", "3", "\r", "a", "\x1b"});
    std::filesystem::remove_all(dir);
    if (run.waits.size() < 3) {
        std::fprintf(stderr, "frame_time: the session did not reach section A's title\n");
        return 1;
    }
    std::vector<console::Screen> flip = {run.waits[1], run.waits[2]};

    std::size_t bytes = 0;  // used below, so that no frame can be optimised away
    std::printf("Time to make a frame, nanoseconds (%d rounds)\n", rounds);
    std::printf("%-36s %12s %12s\n", "", "16 colours", "24-bit");
    for (auto [name, screens] :
         {std::pair{"menu and title in turn", &flip}, std::pair{"the session's key waits", &run.waits}}) {
        double ansi = per_frame_ns(*screens, rounds, false, bytes), rgb = per_frame_ns(*screens, rounds, true, bytes);
        std::printf("%-36s %12.0f %12.0f\n", name, ansi, rgb);
    }
    return bytes > 0 ? 0 : 1;
}
