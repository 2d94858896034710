// lurmeta in its window, on a virtual X display: the time from the fork to the first frame, beside
// bench/one_window (a window and one frame, drawn as lurmeta draws and through SDL's renderer); how
// DELAY keeps time between the frames of the opening animation; the CPU time and wake-ups while it
// waits 10 s for a key at the menu, the cursor blinking; and its peak memory, beside one_window's.
//
// usage: window [RUNS [SECONDS]]   (RUNS of each program for the first frame, 20 unless given;
//                                   SECONDS at the menu, 10 unless given)
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/x_display.h"
#include "tests/support/fixture_bank.h"

namespace {

using bench::Usage;
using bench::usage;

// Starts a program on the display in dir and returns the times from just before the fork to each
// of its first frames being put in place, in ms, up to count of them, all that came within 20 s.
std::vector<double> frame_times_ms(const e2e::XDisplay& x, const std::string& dir, const e2e::WindowOptions& o,
                                   std::unique_ptr<e2e::WindowProgram>& program, std::size_t count) {
    std::filesystem::remove(dir + "/frame.ppm");
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO);
    const auto start = bench::Clock::now();
    program = std::make_unique<e2e::WindowProgram>(x.name(), dir, o);
    std::vector<double> times;
    for (pollfd p{watch, POLLIN, 0}; times.size() < count && poll(&p, 1, 20'000) > 0;) {
        alignas(inotify_event) char buf[4096];
        ssize_t n = read(watch, buf, sizeof buf);
        const auto at = bench::Clock::now();
        for (char* e = buf; n > 0 && e < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(e);
            if (ev->len && std::string(ev->name) == "frame.ppm") times.push_back(bench::ms_between(start, at));
            e += sizeof(inotify_event) + ev->len;
        }
    }
    close(watch);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int idle_s = argc > 2 ? std::atoi(argv[2]) : 10;
    // The frames go to a file each: to memory, where the file system has one, so that no disk's
    // flush on the rename is timed as the window's.
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    e2e::XDisplay x;
    if (!x.ready()) {
        std::fprintf(stderr, "window: %s\n", x.ready().message());
        return 1;
    }
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    std::filesystem::create_directories(dir + "/other");  // for the window that takes the focus

    e2e::WindowOptions lurmeta;
    e2e::WindowOptions trivial, with_renderer;
    trivial.program = with_renderer.program = ONE_WINDOW_BIN;
    trivial.args = {};
    with_renderer.args = {"--renderer"};
    struct Program {
        const char* name;
        const e2e::WindowOptions& options;
        std::vector<double> ms;
        long max_rss_kb = 0;
    } programs[] = {{"lurmeta --window", lurmeta, {}},
                    {"one_window", trivial, {}},
                    {"one_window --renderer", with_renderer, {}}};
    // The opening screen draws a bar, then waits DELAY(40), 24 times: a frame at each wait. The
    // first wait's deadline is taken after its frame is shown; each later frame is shown after
    // the deadline before it, so from the second frame on they should come 40 ms apart, and the
    // 24th 22 x 40 ms after the second, when the waits keep their deadlines.
    constexpr std::size_t kBars = 24;
    std::vector<double> step_error_ms, drift_ms;
    for (int k = 0; k < runs; ++k)
        for (Program& p : programs) {
            std::unique_ptr<e2e::WindowProgram> program;
            const bool animated = &p == &programs[0];
            std::vector<double> t = frame_times_ms(x, dir, p.options, program, animated ? kBars : 1);
            if (t.size() < (animated ? kBars : 1)) {
                std::fprintf(stderr, "window: %s showed %zu frames: %s\n", p.name, t.size(), program->errors().c_str());
                return 1;
            }
            p.ms.push_back(t.front());
            if (!animated) continue;
            for (std::size_t b = 2; b < kBars; ++b) step_error_ms.push_back(t[b] - t[b - 1] - 40.0);
            drift_ms.push_back(t[kBars - 1] - t[1] - 40.0 * (kBars - 2));
        }

    // The trivial programs' peak memory, once their frame is shown.
    for (Program* p : {&programs[1], &programs[2]}) {
        std::unique_ptr<e2e::WindowProgram> program;
        frame_times_ms(x, dir, p->options, program, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(program->pid(), SIGTERM);
        if (!program->wait_exit()) return 1;
        p->max_rss_kb = program->usage().ru_maxrss;
    }

    // lurmeta waiting at the menu: its window focused, the cursor blinking; then another window
    // focused, the cursor standing still.
    Usage idle{}, idle_unfocused{};
    long hwm_menu_kb = 0;
    {
        e2e::WindowProgram program(x.name(), dir, lurmeta);
        if (!x.window_of(program.pid(), "Lurmeta") || !program.wait_frame("pixels-opening")) return 1;
        x.xdotool({"key", "x"});
        if (!program.wait_frame("pixels-menu")) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Usage before = usage(program.pid());
        std::this_thread::sleep_for(std::chrono::seconds(idle_s));
        const Usage after = usage(program.pid());
        idle = {after.cpu_ms - before.cpu_ms, after.ticks_ms - before.ticks_ms, after.switches - before.switches};
        hwm_menu_kb = static_cast<long>(bench::memory_kb(program.pid(), "VmHWM"));
        {
            e2e::WindowProgram other(x.name(), dir + "/other", trivial);
            if (!x.window_of(other.pid(), "one_window")) return 1;  // and the focus goes to it
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const Usage from = usage(program.pid());
            std::this_thread::sleep_for(std::chrono::seconds(idle_s));
            const Usage to = usage(program.pid());
            idle_unfocused = {to.cpu_ms - from.cpu_ms, to.ticks_ms - from.ticks_ms, to.switches - from.switches};
        }
        x.window_of(program.pid(), "Lurmeta");  // the focus back, for the Esc
        x.xdotool({"key", "Escape"});
        if (!program.wait_exit() || !(*program.ending() == e2e::Ending::code(0))) return 1;
        programs[0].max_rss_kb = program.usage().ru_maxrss;
    }
    std::filesystem::remove_all(dir);

    std::printf("Fork to the first frame in the window, milliseconds, %d runs each\n", runs);
    std::printf("%-24s %10s %10s %10s\n", "", "median", "min", "p99");
    for (const Program& p : programs) {
        bench::Stats s = bench::stats(p.ms);
        std::printf("%-24s %10.2f %10.2f %10.2f\n", p.name, s.median, s.min, s.p99);
    }
    bench::Stats step = bench::stats(step_error_ms), drift = bench::stats(drift_ms);
    std::printf("\nThe opening's bars, DELAY(40) each, from the second frame to the 24th: ms beyond 40\n");
    std::printf("%-24s %10.2f %10.2f %10.2f\n", "each wait", step.median, step.min, step.p99);
    std::printf("%-24s %10.2f %10.2f %10.2f\n", "drift over 22", drift.median, drift.min, drift.p99);
    std::printf("\nlurmeta --window waiting %d s for a key at the menu\n", idle_s);
    std::printf("%-24s %10s %10s %10s\n", "", "cpu ms", "tick ms", "wakeups");
    std::printf("%-24s %10.3f %10.1f %10ld\n", "focused, cursor blinking", idle.cpu_ms, idle.ticks_ms, idle.switches);
    std::printf("%-24s %10.3f %10.1f %10ld\n", "another window focused", idle_unfocused.cpu_ms, idle_unfocused.ticks_ms,
                idle_unfocused.switches);
    std::printf("\nPeak resident memory, kB\n");
    std::printf("%-24s %10ld   (at the menu: %ld)\n", programs[0].name, programs[0].max_rss_kb, hwm_menu_kb);
    for (const Program* p : {&programs[1], &programs[2]}) std::printf("%-24s %10ld\n", p->name, p->max_rss_kb);
    return 0;
}
