// Key-to-frame latency on a pseudo-terminal: the time from writing a key to the first byte and to
// the end of the frame it brings (CSI ? 2026 l; the pty answers the query for synchronized output),
// and the CPU time the program spends per key, beside a raw-mode echo program.
//
// usage: latency [KEYS]   (KEYS: how many keys to each program, 1000 unless given)
//
// At the menu, 1 opens section A's title screen and Down ends it again (its scan code then
// redraws the menu): two keys that each bring one whole frame, taken in turn. A letter key at
// the menu redraws the very same screen, so the program sends nothing for it; that is checked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty.h"
#include "tests/support/fixture_bank.h"

namespace {

constexpr char kFrameEnd[] = "\x1b[?2026l";
constexpr int kTimeoutMs = 5000;

// CPU time of a process so far, nanoseconds: the scheduler's counters summed over its threads.
double cpu_ns(pid_t pid) {
    double ns = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        double on_cpu = 0;
        in >> on_cpu;
        ns += on_cpu;
    }
    return ns;
}

void print(const char* what, const std::vector<double>& us) {
    bench::Stats s = bench::stats(us);
    std::printf("%-34s %6zu %9.1f %9.1f %9.1f %9.1f\n", what, us.size(), s.median, s.p99, s.min, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);

    std::vector<double> title_us, menu_us, echo_us, first_us, echo_first_us;
    double cpu_per_key_us = 0, echo_cpu_per_key_us = 0;
    std::size_t letter_bytes = 0;
    bool ok = true;
    {
        bench::Pty p({LURMETA_BIN}, dir);
        ok = p.wait_for(kFrameEnd, kTimeoutMs) >= 0;  // the opening animation has begun
        p.write("x");                                  // waits in order until the opening screen reads it
        ok = ok && p.wait_for("Esc .", kTimeoutMs) >= 0 && p.wait_for(kFrameEnd, kTimeoutMs) >= 0;
        p.drain(200);
        double cpu_before = cpu_ns(p.pid());
        for (int k = 0; ok && k < keys; ++k) {
            bool to_title = k % 2 == 0;
            p.skip();
            int64_t sent = bench::now_ns();
            p.write(to_title ? "1" : "\x1b[B");
            int64_t got = p.wait_for(kFrameEnd, kTimeoutMs);
            // The frame must be the one asked for: the title's continue prompt, or the menu.
            ok = got >= 0 && p.output().find(to_title ? "E N T E R" : "Esc .") != std::string_view::npos;
            (to_title ? title_us : menu_us).push_back(static_cast<double>(got - sent) / 1000.0);
            first_us.push_back(static_cast<double>(p.first_read_ns() - sent) / 1000.0);
        }
        cpu_per_key_us = (cpu_ns(p.pid()) - cpu_before) / 1000.0 / keys;
        p.drain(100);
        p.skip();
        p.write("z");
        letter_bytes = p.drain(300);
    }
    {
        bench::Pty e({ECHO_RAW_BIN}, dir);
        ok = ok && e.wait_for("ready", kTimeoutMs) >= 0;
        double cpu_before = cpu_ns(e.pid());
        for (int k = 0; ok && k < keys; ++k) {
            e.skip();
            int64_t sent = bench::now_ns();
            e.write("a");
            int64_t got = e.wait_for("a", kTimeoutMs);
            ok = got >= 0;
            echo_us.push_back(static_cast<double>(got - sent) / 1000.0);
            echo_first_us.push_back(static_cast<double>(e.first_read_ns() - sent) / 1000.0);
        }
        echo_cpu_per_key_us = (cpu_ns(e.pid()) - cpu_before) / 1000.0 / keys;
    }
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "latency: a frame did not come\n");
        return 1;
    }

    std::vector<double> all_us = title_us;
    all_us.insert(all_us.end(), menu_us.begin(), menu_us.end());
    std::printf("Key to frame on a pseudo-terminal, microseconds\n");
    std::printf("%-34s %6s %9s %9s %9s %9s\n", "", "keys", "median", "p99", "min", "max");
    print("lurmeta, all keys", all_us);
    print("lurmeta, menu -> title (1)", title_us);
    print("lurmeta, title -> menu (Down)", menu_us);
    print("echo_raw round trip", echo_us);
    print("lurmeta, key to first byte", first_us);
    print("echo_raw, key to first byte", echo_first_us);
    std::printf("CPU per key, microseconds: lurmeta %.1f, echo_raw %.1f\n", cpu_per_key_us, echo_cpu_per_key_us);
    std::printf("bytes sent for a letter key at the menu: %zu\n", letter_bytes);
    return 0;
}
