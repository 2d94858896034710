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

// A program measured, and what it gave.
struct Program {
    const char* name;
    const e2e::WindowOptions& options;
    std::vector<double> ms;  // fork to the first frame, each run
    long max_rss_kb = 0;
};

// The opening screen draws a bar, then waits DELAY(40), 24 times: a frame at each wait. The first
// wait's deadline is taken after its frame is shown; each later frame is shown after the deadline
// before it, so from the second frame on they should come 40 ms apart, and the 24th 22 x 40 ms
// after the second, when the waits keep their deadlines.
constexpr std::size_t kBars = 24;

// Every program's first frame, runs times in turn; lurmeta's (the first) waits between its bars
// too. False when a program showed too few frames.
bool first_frames(const e2e::XDisplay& x, const std::string& dir, int runs, std::vector<Program>& programs,
                  std::vector<double>& step_error_ms, std::vector<double>& drift_ms) {
    for (int k = 0; k < runs; ++k)
        for (Program& p : programs) {
            std::unique_ptr<e2e::WindowProgram> program;
            const bool animated = &p == &programs[0];
            std::vector<double> t = frame_times_ms(x, dir, p.options, program, animated ? kBars : 1);
            if (t.size() < (animated ? kBars : 1)) {
                std::fprintf(stderr, "window: %s showed %zu frames: %s\n", p.name, t.size(), program->errors().c_str());
                return false;
            }
            p.ms.push_back(t.front());
            if (!animated) continue;
            for (std::size_t b = 2; b < kBars; ++b) step_error_ms.push_back(t[b] - t[b - 1] - 40.0);
            drift_ms.push_back(t[kBars - 1] - t[1] - 40.0 * (kBars - 2));
        }
    return true;
}

// A trivial program's peak memory, once its frame is shown.
bool peak_memory(const e2e::XDisplay& x, const std::string& dir, Program& p) {
    std::unique_ptr<e2e::WindowProgram> program;
    frame_times_ms(x, dir, p.options, program, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(program->pid(), SIGTERM);
    if (!program->wait_exit()) return false;
    p.max_rss_kb = program->usage().ru_maxrss;
    return true;
}

// What lurmeta used waiting at the menu.
struct Idle {
    Usage focused{}, unfocused{};
    long hwm_menu_kb = 0;
};

Usage used_for(pid_t pid, int seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Usage before = usage(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Usage after = usage(pid);
    return {after.cpu_ms - before.cpu_ms, after.ticks_ms - before.ticks_ms, after.switches - before.switches};
}

// lurmeta waiting at the menu: its window focused, the cursor blinking; then another window
// focused, the cursor standing still. Its peak memory over the whole run goes to lurmeta.
bool idle_at_menu(e2e::XDisplay& x, const std::string& dir, int idle_s, const e2e::WindowOptions& other_options,
                  Program& lurmeta, Idle& idle) {
    e2e::WindowProgram program(x.name(), dir, lurmeta.options);
    if (!x.window_of(program.pid(), "Lurmeta") || !program.wait_frame("pixels-opening")) return false;
    x.xdotool({"key", "x"});
    if (!program.wait_frame("pixels-menu")) return false;
    idle.focused = used_for(program.pid(), idle_s);
    idle.hwm_menu_kb = static_cast<long>(bench::memory_kb(program.pid(), "VmHWM"));
    {
        e2e::WindowProgram other(x.name(), dir + "/other", other_options);
        if (!x.window_of(other.pid(), "one_window")) return false;  // and the focus goes to it
        idle.unfocused = used_for(program.pid(), idle_s);
    }
    x.window_of(program.pid(), "Lurmeta");  // the focus back, for the Esc
    x.xdotool({"key", "Escape"});
    if (!program.wait_exit() || !(*program.ending() == e2e::Ending::code(0))) return false;
    lurmeta.max_rss_kb = program.usage().ru_maxrss;
    return true;
}

void report(int runs, int idle_s, const std::vector<Program>& programs, const std::vector<double>& step_error_ms,
            const std::vector<double>& drift_ms, const Idle& idle) {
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
    for (const auto& [name, u] :
         {std::pair{"focused, cursor blinking", idle.focused}, {"another window focused", idle.unfocused}})
        std::printf("%-24s %10.3f %10.1f %10ld\n", name, u.cpu_ms, u.ticks_ms, u.switches);
    std::printf("\nPeak resident memory, kB\n");
    std::printf("%-24s %10ld   (at the menu: %ld)\n", programs[0].name, programs[0].max_rss_kb, idle.hwm_menu_kb);
    for (std::size_t k = 1; k < programs.size(); ++k)
        std::printf("%-24s %10ld\n", programs[k].name, programs[k].max_rss_kb);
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

    e2e::WindowOptions lurmeta, trivial, with_renderer;
    trivial.program = with_renderer.program = ONE_WINDOW_BIN;
    trivial.args = {};
    with_renderer.args = {"--renderer"};
    std::vector<Program> programs = {
        {"lurmeta --window", lurmeta, {}}, {"one_window", trivial, {}}, {"one_window --renderer", with_renderer, {}}};
    std::vector<double> step_error_ms, drift_ms;
    Idle idle;
    const bool ok = first_frames(x, dir, runs, programs, step_error_ms, drift_ms) && peak_memory(x, dir, programs[1]) &&
                    peak_memory(x, dir, programs[2]) && idle_at_menu(x, dir, idle_s, trivial, programs[0], idle);
    std::filesystem::remove_all(dir);
    if (!ok) return 1;
    report(runs, idle_s, programs, step_error_ms, drift_ms, idle);
    return 0;
}
