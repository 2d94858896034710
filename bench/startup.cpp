// Start-up to first frame: from the fork to the read that brings the first frame (its first
// colour, CSI 0 ; ... m, which resets the pen), for lurmeta and, in turn within the same run, for
// a program that only draws one frame, alone and linked with SDL2 (what loading SDL2 before main
// would cost); each as a ratio to the one-frame program's. Other builds of lurmeta (an older
// one, say) may be set beside this one, each named by its path.
//
// usage: startup [RUNS [LURMETA...]]   (RUNS of each program, 50 unless given)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/support/fixture_bank.h"

namespace {

// The first frame goes out before any answer to the query for synchronized output can have come
// back, so it has no brackets to be told by.
constexpr char kFrameStart[] = "\x1b[0;";

struct Program {
    std::string name;
    std::string path;
    std::vector<double> first_byte_ms, first_frame_ms;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);

    std::vector<Program> programs = {
        {"one_frame", ONE_FRAME_BIN, {}, {}},  // first: the ratios are to it
        {"lurmeta", LURMETA_BIN, {}, {}},
        {"one_frame linked with SDL2", ONE_FRAME_SDL_BIN, {}, {}},
    };
    for (int k = 2; k < argc; ++k) programs.push_back({argv[k], argv[k], {}, {}});
    e2e::Options options;
    options.dir = dir;
    options.inherit_environment = true;
    options.stderr_to_pipe = false;
    for (int k = 0; k < runs; ++k) {
        for (Program& p : programs) {
            e2e::PtyTerminal pty(p.path, options);
            std::size_t frame = pty.wait_for_output(kFrameStart, 0, 5000);
            if (frame == std::string::npos) {
                std::fprintf(stderr, "startup: %s drew no frame\n", p.name.c_str());
                std::filesystem::remove_all(dir);
                return 1;
            }
            p.first_byte_ms.push_back(bench::ms_between(pty.started(), pty.arrival(0)));
            p.first_frame_ms.push_back(bench::ms_between(pty.started(), pty.arrival(frame - 1)));
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("Fork to first output and to the first frame, milliseconds, %d runs each\n", runs);
    std::printf("%-28s %12s %12s %10s %10s %11s\n", "", "first byte", "first frame", "min", "p99", "x one_frame");
    const double base = bench::stats(programs.front().first_frame_ms).median;
    for (const Program& p : programs) {
        bench::Stats b = bench::stats(p.first_byte_ms), f = bench::stats(p.first_frame_ms);
        std::printf("%-28s %12.2f %12.2f %10.2f %10.2f %11.2f\n", p.name.c_str(), b.median, f.median, f.min, f.p99,
                    f.median / base);
    }
    std::printf("(first byte and first frame: medians; min and p99: of the first frame; x one_frame: the\n"
                " median first frame against one_frame's)\n");
    return 0;
}
