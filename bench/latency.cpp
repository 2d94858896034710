// Key-to-frame latency on a pseudo-terminal: the time from writing a key to the first byte and to
// the end of the frame it brings (CSI ? 2026 l; the pty answers the query for synchronized output),
// and the CPU time the program spends per key, beside a raw-mode echo program that is sent a key
// after each of the program's, so that both meet the same machine; the CPU time is also compared
// in ten batches of keys.
//
// usage: latency [KEYS [LURMETA]]   (KEYS: how many keys to each program, 1000 unless given;
//                                   LURMETA: another build to measure, an older one say)
//
// At the menu, 1 opens section A's title screen and Down ends it again (its scan code then
// redraws the menu): two keys that each bring one whole frame, taken in turn. A letter key at
// the menu redraws the very same screen, so the program sends nothing for it; that is checked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/support/fixture_bank.h"

namespace {

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr int kTimeoutMs = 5000;
constexpr std::size_t kMissing = std::string::npos;

// The CPU time of a program per key, over all keys and in batches of a tenth of them.
class CpuPerKey {
public:
    CpuPerKey(pid_t pid, int keys) : pid_(pid), batch_(std::max(1, keys / 10)), start_(now()), batch_start_(start_) {}
    void key_done() {
        if (++keys_ % batch_ != 0) return;
        double t = now();
        batches_.push_back((t - batch_start_) * 1000.0 / batch_);
        batch_start_ = t;
    }
    double mean_us() const { return keys_ ? (now() - start_) * 1000.0 / keys_ : 0; }
    const std::vector<double>& batches_us() const { return batches_; }

private:
    double now() const { return bench::usage(pid_).cpu_ms; }
    pid_t pid_;
    int batch_, keys_ = 0;
    double start_, batch_start_;
    std::vector<double> batches_;
};

void print(const char* what, const std::vector<double>& us) {
    bench::Stats s = bench::stats(us);
    std::printf("%-34s %6zu %9.1f %9.1f %9.1f %9.1f\n", what, us.size(), s.median, s.p99, s.min, s.max);
}

// The program as a user's shell starts it, on the harness's terminal (which says that it has
// synchronized output, so that each frame ends with the brackets' end).
e2e::Options in_dir(const std::string& dir) {
    e2e::Options o;
    o.dir = dir;
    o.inherit_environment = true;
    o.stderr_to_pipe = false;
    return o;
}

// What a run of keys gives.
struct Figures {
    std::vector<double> title_us, menu_us, echo_us, first_us, echo_first_us, batch_ratios;
    double cpu_per_key_us = 0, echo_cpu_per_key_us = 0;
    std::size_t letter_bytes = 0;
};

// One key to lurmeta and one to echo_raw, timed; false when a frame did not come.
bool one_key_each(e2e::PtyTerminal& p, e2e::PtyTerminal& e, CpuPerKey& cpu, CpuPerKey& echo_cpu, bool to_title,
                  Figures& f) {
    std::size_t mark = p.output().size();
    auto sent = bench::Clock::now();
    p.type(to_title ? "1" : "\x1b[B");
    std::size_t end = p.wait_for_output(kFrameEnd, mark, kTimeoutMs);
    // The frame must be the one asked for: the title's continue prompt, or the menu.
    if (end == kMissing || p.output().find(to_title ? "E N T E R" : "Esc .", mark) == std::string::npos) return false;
    (to_title ? f.title_us : f.menu_us).push_back(bench::us_between(sent, p.arrival(end - 1)));
    f.first_us.push_back(bench::us_between(sent, p.arrival(mark)));
    cpu.key_done();

    mark = e.output().size();
    sent = bench::Clock::now();
    e.type("a");
    end = e.wait_for_output("a", mark, kTimeoutMs);
    if (end == kMissing) return false;
    f.echo_us.push_back(bench::us_between(sent, e.arrival(end - 1)));
    f.echo_first_us.push_back(bench::us_between(sent, e.arrival(mark)));
    echo_cpu.key_done();
    return true;
}

// lurmeta brought to the menu, then the keys; false when a frame did not come.
bool measure(const std::string& program, const std::string& dir, int keys, Figures& f) {
    e2e::PtyTerminal p(program, in_dir(dir));
    e2e::PtyTerminal e(ECHO_RAW_BIN, in_dir(dir));
    std::size_t at = p.wait_for_output(kFrameEnd, 0, kTimeoutMs);  // the opening animation has begun
    p.type("x");                                                   // waits in order until the opening screen reads it
    bool ok = at != kMissing && (at = p.wait_for_output("Esc .", at, kTimeoutMs)) != kMissing &&
              p.wait_for_output(kFrameEnd, at, kTimeoutMs) != kMissing &&
              e.wait_for_output("ready", 0, kTimeoutMs) != kMissing;
    p.settle(200);
    // The two programs' keys in turn, so that both meet the machine as it is at the time.
    CpuPerKey cpu(p.pid(), keys), echo_cpu(e.pid(), keys);
    for (int k = 0; ok && k < keys; ++k) {
        ok = one_key_each(p, e, cpu, echo_cpu, k % 2 == 0, f);
    }
    f.cpu_per_key_us = cpu.mean_us();
    f.echo_cpu_per_key_us = echo_cpu.mean_us();
    for (std::size_t b = 0; b < cpu.batches_us().size() && b < echo_cpu.batches_us().size(); ++b)
        f.batch_ratios.push_back(cpu.batches_us()[b] / echo_cpu.batches_us()[b]);
    e.type("\x1b");
    p.settle(100);
    p.type("z");
    f.letter_bytes = p.settle(300);
    return ok;
}

void report(const Figures& f) {
    std::vector<double> all_us = f.title_us;
    all_us.insert(all_us.end(), f.menu_us.begin(), f.menu_us.end());
    std::printf("Key to frame on a pseudo-terminal, microseconds\n");
    std::printf("%-34s %6s %9s %9s %9s %9s\n", "", "keys", "median", "p99", "min", "max");
    print("lurmeta, all keys", all_us);
    print("lurmeta, menu -> title (1)", f.title_us);
    print("lurmeta, title -> menu (Down)", f.menu_us);
    print("echo_raw round trip", f.echo_us);
    print("lurmeta, key to first byte", f.first_us);
    print("echo_raw, key to first byte", f.echo_first_us);
    std::printf("CPU per key, microseconds: lurmeta %.1f, echo_raw %.1f (%.2fx)\n", f.cpu_per_key_us,
                f.echo_cpu_per_key_us, f.cpu_per_key_us / f.echo_cpu_per_key_us);
    if (!f.batch_ratios.empty()) {
        bench::Stats r = bench::stats(f.batch_ratios);
        std::printf("CPU per key against echo_raw's, in %zu batches of keys: median %.2fx, %.2fx to %.2fx\n",
                    f.batch_ratios.size(), r.median, r.min, r.max);
    }
    std::printf("bytes sent for a letter key at the menu: %zu\n", f.letter_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string program = argc > 2 ? argv[2] : LURMETA_BIN;
    const std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    Figures f;
    const bool ok = measure(program, dir, keys, f);
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "latency: a frame did not come\n");
        return 1;
    }
    report(f);
    return 0;
}
