// What the benchmarks share beside the tests' pseudo-terminal harness: the clock they measure
// with, the order statistics of the figures they print, and what the kernel counts for a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double us_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}
inline double ms_between(Clock::time_point a, Clock::time_point b) { return us_between(a, b) / 1000.0; }

// Order statistics of a sample.
struct Stats {
    double median = 0, p99 = 0, min = 0, max = 0;
};
Stats stats(std::vector<double> values);

// What the kernel counts for a process, summed over its threads.
struct Usage {
    double cpu_ms = 0;    // time on a CPU, from the scheduler's nanosecond counters
    double ticks_ms = 0;  // user + system time in clock ticks, as getrusage would see it
    long switches = 0;    // voluntary and involuntary context switches: how often it woke
    int threads = 0;
};
Usage usage(pid_t pid);

// A figure of the process's status file in kB (VmHWM, RssAnon, ...), or -1.
double memory_kb(pid_t pid, const char* field);

}  // namespace bench
