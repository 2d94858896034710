// lurmeta in its window, on a virtual X display: the time from the fork to the first frame,
// beside bench/one_window (a window, one frame); the CPU time and wake-ups while it waits 10 s
// for a key at the menu, the cursor blinking; and its peak memory, beside one_window's.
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
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pty.h"
#include "tests/e2e/x_display.h"
#include "tests/support/fixture_bank.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the kernel counts for a process over its threads: CPU time from the scheduler's
// nanosecond counters, user + system time in clock ticks (as getrusage has it), context switches.
struct Usage {
    double cpu_ms = 0, ticks_ms = 0;
    long switches = 0;
};

long field(const std::string& status, const std::string& name) {
    std::size_t at = status.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size() + 2);
}

Usage usage(pid_t pid) {
    Usage u;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task")) {
        u.cpu_ms += std::atof(slurp(task.path() / "schedstat").c_str()) / 1e6;
        const std::string status = slurp(task.path() / "status");
        u.switches += field(status, "voluntary_ctxt_switches") + field(status, "nonvoluntary_ctxt_switches");
    }
    const std::string stat = slurp(proc + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> f; ++k)
        if (k == 14 || k == 15) ticks += std::atof(f.c_str());
    u.ticks_ms = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return u;
}

// Starts a program on the display in dir and returns the time from just before the fork to the
// first frame's file being put in place, in ms; -1 when none came within 20 s.
double first_frame_ms(const e2e::XDisplay& x, const std::string& dir, const e2e::WindowOptions& o,
                      std::unique_ptr<e2e::WindowProgram>& program) {
    std::filesystem::remove(dir + "/frame.ppm");
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO);
    const int64_t start = bench::now_ns();
    program = std::make_unique<e2e::WindowProgram>(x.name(), dir, o);
    double ms = -1;
    for (pollfd p{watch, POLLIN, 0}; ms < 0 && poll(&p, 1, 20'000) > 0;) {
        alignas(inotify_event) char buf[4096];
        ssize_t n = read(watch, buf, sizeof buf);
        const int64_t at = bench::now_ns();
        for (char* e = buf; n > 0 && e < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(e);
            if (ev->len && std::string(ev->name) == "frame.ppm") ms = static_cast<double>(at - start) / 1e6;
            e += sizeof(inotify_event) + ev->len;
        }
    }
    close(watch);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int idle_s = argc > 2 ? std::atoi(argv[2]) : 10;
    e2e::XDisplay x;
    if (!x.ready()) {
        std::fprintf(stderr, "window: %s\n", x.ready().message());
        return 1;
    }
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);

    e2e::WindowOptions lurmeta;
    e2e::WindowOptions trivial;
    trivial.program = ONE_WINDOW_BIN;
    trivial.args = {};
    struct Program {
        const char* name;
        const e2e::WindowOptions& options;
        std::vector<double> ms;
        long max_rss_kb = 0;
    } programs[] = {{"lurmeta --window", lurmeta, {}}, {"one_window", trivial, {}}};
    for (int k = 0; k < runs; ++k)
        for (Program& p : programs) {
            std::unique_ptr<e2e::WindowProgram> program;
            double ms = first_frame_ms(x, dir, p.options, program);
            if (ms < 0) {
                std::fprintf(stderr, "window: %s showed no frame: %s\n", p.name, program->errors().c_str());
                return 1;
            }
            p.ms.push_back(ms);
        }

    // The trivial program's peak memory, once its frame is shown.
    {
        std::unique_ptr<e2e::WindowProgram> program;
        first_frame_ms(x, dir, trivial, program);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(program->pid(), SIGTERM);
        if (!program->wait_exit()) return 1;
        programs[1].max_rss_kb = program->usage().ru_maxrss;
    }

    // lurmeta waiting at the menu.
    Usage idle{};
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
        hwm_menu_kb = field(slurp("/proc/" + std::to_string(program.pid()) + "/status"), "VmHWM");
        x.xdotool({"key", "Escape"});
        if (!program.wait_exit() || !(*program.ending() == e2e::Ending::code(0))) return 1;
        programs[0].max_rss_kb = program.usage().ru_maxrss;
    }
    std::filesystem::remove_all(dir);

    std::printf("Fork to the first frame in the window, milliseconds, %d runs each\n", runs);
    std::printf("%-20s %10s %10s %10s\n", "", "median", "min", "p99");
    for (const Program& p : programs) {
        bench::Stats s = bench::stats(p.ms);
        std::printf("%-20s %10.2f %10.2f %10.2f\n", p.name, s.median, s.min, s.p99);
    }
    std::printf("\nlurmeta --window waiting %d s for a key at the menu (the cursor blinking)\n", idle_s);
    std::printf("%-20s %10.3f\n%-20s %10.1f\n%-20s %10ld\n", "cpu ms", idle.cpu_ms, "tick ms", idle.ticks_ms,
                "wakeups", idle.switches);
    std::printf("\nPeak resident memory, kB\n");
    std::printf("%-20s %10ld   (at the menu: %ld)\n", "lurmeta --window", programs[0].max_rss_kb, hwm_menu_kb);
    std::printf("%-20s %10ld\n", "one_window", programs[1].max_rss_kb);
    return 0;
}
