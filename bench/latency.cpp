// Key-to-frame latency on a pseudo-terminal: the time from writing a key to reading the end of
// the frame it brings (CSI ? 2026 l), beside the round trip of a raw-mode echo program.
//
// usage: latency [KEYS]   (KEYS: how many keys to each program, 1000 unless given)
//
// At the menu, 1 opens section A's title screen and Down ends it again (its scan code then
// redraws the menu): two keys that each bring one whole frame, taken in turn. A letter key at
// the menu redraws the very same screen, so the program sends nothing for it; that is checked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pty.h"
#include "tests/support/fixture_bank.h"

namespace {

constexpr char kFrameEnd[] = "\x1b[?2026l";
constexpr int kTimeoutMs = 5000;

void print(const char* what, const std::vector<double>& us) {
    bench::Stats s = bench::stats(us);
    std::printf("%-34s %6zu %9.1f %9.1f %9.1f %9.1f\n", what, us.size(), s.median, s.p99, s.min, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);

    std::vector<double> title_us, menu_us, echo_us;
    std::size_t letter_bytes = 0;
    bool ok = true;
    {
        bench::Pty p({LURMETA_BIN}, dir);
        ok = p.wait_for(kFrameEnd, kTimeoutMs) >= 0;  // the opening animation has begun
        p.write("x");                                  // waits in order until the opening screen reads it
        ok = ok && p.wait_for("Esc .", kTimeoutMs) >= 0 && p.wait_for(kFrameEnd, kTimeoutMs) >= 0;
        p.drain(200);
        for (int k = 0; ok && k < keys; ++k) {
            bool to_title = k % 2 == 0;
            p.skip();
            int64_t sent = bench::now_ns();
            p.write(to_title ? "1" : "\x1b[B");
            int64_t got = p.wait_for(kFrameEnd, kTimeoutMs);
            // The frame must be the one asked for: the title's continue prompt, or the menu.
            ok = got >= 0 && p.output().find(to_title ? "E N T E R" : "Esc .") != std::string_view::npos;
            (to_title ? title_us : menu_us).push_back(static_cast<double>(got - sent) / 1000.0);
        }
        p.drain(100);
        p.skip();
        p.write("z");
        letter_bytes = p.drain(300);
    }
    {
        bench::Pty e({ECHO_RAW_BIN}, dir);
        ok = ok && e.wait_for("ready", kTimeoutMs) >= 0;
        for (int k = 0; ok && k < keys; ++k) {
            e.skip();
            int64_t sent = bench::now_ns();
            e.write("a");
            int64_t got = e.wait_for("a", kTimeoutMs);
            ok = got >= 0;
            echo_us.push_back(static_cast<double>(got - sent) / 1000.0);
        }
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
    std::printf("bytes sent for a letter key at the menu: %zu\n", letter_bytes);
    return 0;
}
