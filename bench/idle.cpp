// Idle cost and memory: the CPU time and wake-ups of lurmeta while it waits 10 s for a key at the
// menu, and its peak memory with the small fixture bank and with a bank of 30,000 lines, before
// its first tone and after it, set beside the memory of a program that only draws one frame and
// of the same program with SDL's audio open (what SDL2 itself takes). Another build of lurmeta
// (an older one, say) may be measured beside this one.
//
// usage: idle [SECONDS [LURMETA]]   (how long to wait at the menu, 10 unless given)
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/support/fixture_bank.h"

namespace {

using bench::memory_kb;
using bench::Usage;
using bench::usage;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr int kTimeoutMs = 10'000;
constexpr std::size_t kMissing = std::string::npos;

// A program as a user's shell starts it, with env added, on the harness's terminal.
e2e::Options started_as(const std::string& dir, const Env& env) {
    e2e::Options o;
    o.dir = dir;
    o.inherit_environment = true;
    o.stderr_to_pipe = false;
    o.env = env;
    return o;
}

// A bank of 120 valid questions over 30,000 lines of xr.dat: each question's own lines are a run
// of 250 (245 in section A, whose explanation takes the other 5).
fixture::Bank big_bank() {
    fixture::Bank b;
    for (int n = 1; n <= 120; ++n) {
        fixture::Question q = fixture::plain(n);
        while (q.lines.size() + q.explanation.size() < 250)
            q.lines.push_back("More of question " + std::to_string(n) + ", line " + std::to_string(q.lines.size()));
        b.add(q);
    }
    return b;
}

struct Result {
    Usage idle;                  // used during the wait
    std::size_t idle_bytes = 0;  // written to the terminal during the wait
    // Peak resident memory, and the part of the resident memory that is the program's own (heap
    // and stacks, not the pages of its libraries), at the menu and after question 1.
    double hwm_menu_kb = 0, anon_menu_kb = 0, hwm_question_kb = 0, anon_question_kb = 0;
};

// Starts lurmeta on the bank in dir, goes to the menu, waits there, then answers question 1.
// Returns "" or the screen that did not come.
std::string measure(const std::string& program, const std::string& dir, const Env& env, int idle_s, Result& r) {
    e2e::PtyTerminal p(program, started_as(dir, env));
    // Each mark is looked for after the one before, as the screens come one after another.
    std::size_t at = 0;
    auto comes = [&](std::string_view mark) { return (at = p.wait_for_output(mark, at, kTimeoutMs)) != kMissing; };
    if (!comes(kFrameEnd)) return "the opening screen";
    p.type("x");
    if (!comes("Esc .") || !comes(kFrameEnd)) return "the menu";
    p.settle(500);
    Usage before = usage(p.pid());
    sleep(static_cast<unsigned>(idle_s));
    Usage after = usage(p.pid());
    r.idle = {after.cpu_ms - before.cpu_ms, after.ticks_ms - before.ticks_ms, after.switches - before.switches,
              after.threads};
    r.idle_bytes = p.settle(100);
    r.hwm_menu_kb = memory_kb(p.pid(), "VmHWM");
    r.anon_menu_kb = memory_kb(p.pid(), "RssAnon");

    // Section A's first question, answered right: its lines read, the figure and the reveal.
    at = p.output().size();
    p.type("1");
    if (!comes("E N T E R")) return "section A's title screen";
    p.type("\r");
    if (!comes(kFrameEnd)) return "question 1";  // its lines may scroll the screen
    p.type("a");
    if (!comes("ESC-")) return "the continue prompt after question 1";
    r.hwm_question_kb = memory_kb(p.pid(), "VmHWM");
    r.anon_question_kb = memory_kb(p.pid(), "RssAnon");
    return "";
}

// The peak memory of a trivial program once it has said marker.
double trivial_hwm_kb(const char* program, const char* marker, const Env& env) {
    e2e::PtyTerminal p(program, started_as(".", env));
    if (p.wait_for_output(marker, 0, kTimeoutMs) == kMissing) return -1;
    p.settle(50);
    return memory_kb(p.pid(), "VmHWM");
}

// A program measured on a bank, and its runs.
struct Case {
    std::string name;
    std::string program;
    std::string dir;
    Env env;
    std::vector<Result> runs;
};

void print_idle(int idle_s, const std::vector<Case>& idle) {
    std::printf("lurmeta waiting %d s for a key at the menu\n", idle_s);
    std::printf("%-36s %9s %9s %8s %7s %6s\n", "", "cpu ms", "tick ms", "wakeups", "threads", "bytes");
    for (const Case& c : idle) {
        const Result& r = c.runs.front();
        std::printf("%-36s %9.3f %9.1f %8ld %7d %6zu\n", c.name.c_str(), r.idle.cpu_ms, r.idle.ticks_ms,
                    r.idle.switches, r.idle.threads, r.idle_bytes);
    }
    std::printf("(used during the wait, all threads; bytes: written to the terminal meanwhile)\n\n");
}

void print_memory(const std::vector<Case>& memory, const std::vector<double>& trivial_kb,
                  const std::vector<double>& with_sdl_kb, const std::vector<double>& with_sdl_dummy_kb,
                  std::uintmax_t small_lines, std::uintmax_t big_lines) {
    // SDL2's own share: what one_frame_sdl takes beyond one_frame, with the same sound settings.
    const double trivial = bench::stats(trivial_kb).median;
    const double sdl_share = bench::stats(with_sdl_kb).median - trivial;
    const double sdl_dummy_share = bench::stats(with_sdl_dummy_kb).median - trivial;
    std::printf("Memory, kB, median of %zu runs; xr.dat records: small bank %ju, big bank %ju\n", trivial_kb.size(),
                small_lines, big_lines);
    std::printf("one_frame: peak %.0f kB; one_frame_sdl after opening SDL's audio: %.0f kB more, with the dummy\n"
                "driver's device open %.0f kB more\n",
                trivial, sdl_share, sdl_dummy_share);
    std::printf("%-34s %9s %15s %9s %9s %9s %7s %8s\n", "", "HWM menu", "(min-max)", "anon menu", "HWM q1", "anon q1",
                "x 1frame", "x SDL");
    for (const Case& c : memory) {
        auto field = [&](double Result::*f) {
            std::vector<double> v;
            for (const Result& r : c.runs) v.push_back(r.*f);
            return bench::stats(v);
        };
        bench::Stats hwm = field(&Result::hwm_menu_kb), hwm_q1 = field(&Result::hwm_question_kb);
        std::printf("%-34s %9.0f %7.0f-%-7.0f %9.0f %9.0f %9.0f %7.2f %8.2f\n", c.name.c_str(), hwm.median, hwm.min,
                    hwm.max, field(&Result::anon_menu_kb).median, hwm_q1.median,
                    field(&Result::anon_question_kb).median, hwm.median / trivial,
                    (hwm_q1.median - hwm.median) / (c.env.empty() ? sdl_share : sdl_dummy_share));
    }
    std::printf("(HWM: peak resident memory; anon: the resident memory that is the program's own, heap and\n"
                " stacks; q1: after question 1 of section A, its figure and its reveal; x 1frame: HWM at the\n"
                " menu against one_frame's; x SDL: what question 1's tones added against SDL2's own share)\n");
}

}  // namespace

int main(int argc, char** argv) {
    int idle_s = argc > 1 ? std::atoi(argv[1]) : 10;
    std::string other = argc > 2 ? argv[2] : "";
    constexpr int kMemoryRuns = 5;  // memory varies by some 100 kB from run to run: take medians
    std::string small_dir = fixture::temp_dir(), big_dir = fixture::temp_dir();
    fixture::plain_bank().write(small_dir);
    big_bank().write(big_dir);
    auto lines = [](const std::string& dir) { return std::filesystem::file_size(dir + "/xr.dat") / drill::kTxtSize; };
    auto small_lines = lines(small_dir), big_lines = lines(big_dir);
    const Env dummy = {{"SDL_AUDIODRIVER", "dummy"}};

    std::vector<Case> idle = {
        {"small bank", LURMETA_BIN, small_dir, {}, {}},
        {"big bank", LURMETA_BIN, big_dir, {}, {}},
        {"small bank, SDL_AUDIODRIVER=dummy", LURMETA_BIN, small_dir, dummy, {}},
    };
    // The dummy driver opens a device, as a sound card would; without it, this machine has none.
    std::vector<Case> memory = {
        {"small bank", LURMETA_BIN, small_dir, {}, {}},
        {"big bank", LURMETA_BIN, big_dir, {}, {}},
        {"small bank, dummy driver", LURMETA_BIN, small_dir, dummy, {}},
    };
    if (!other.empty()) {
        memory.push_back({other + ", small bank", other, small_dir, {}, {}});
        memory.push_back({other + ", small bank, dummy driver", other, small_dir, dummy, {}});
    }
    std::vector<double> trivial_kb, with_sdl_kb, with_sdl_dummy_kb;
    std::string missing;
    auto run = [&](Case& c, int wait_s) {
        if (!missing.empty()) return;
        Result r;
        missing = measure(c.program, c.dir, c.env, wait_s, r);
        if (!missing.empty()) missing += " (" + c.name + ")";
        c.runs.push_back(r);
    };
    for (Case& c : idle) run(c, idle_s);
    for (int k = 0; k < kMemoryRuns && missing.empty(); ++k) {
        for (Case& c : memory) run(c, 0);
        trivial_kb.push_back(trivial_hwm_kb(ONE_FRAME_BIN, "\x1b[?2026l", {}));
        with_sdl_kb.push_back(trivial_hwm_kb(ONE_FRAME_SDL_BIN, "audio", {}));
        with_sdl_dummy_kb.push_back(trivial_hwm_kb(ONE_FRAME_SDL_BIN, "audio open", dummy));
        if (trivial_kb.back() < 0 || with_sdl_kb.back() < 0 || with_sdl_dummy_kb.back() < 0)
            missing = "the trivial programs' frame or audio";
    }
    std::filesystem::remove_all(small_dir);
    std::filesystem::remove_all(big_dir);
    if (!missing.empty()) {
        std::fprintf(stderr, "idle: %s did not come\n", missing.c_str());
        return 1;
    }

    print_idle(idle_s, idle);
    print_memory(memory, trivial_kb, with_sdl_kb, with_sdl_dummy_kb, small_lines, big_lines);
    return 0;
}
