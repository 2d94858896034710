// The benchmarks' order statistics, and the kernel's counts for a process from /proc.
#include "bench/figures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/fixture_bank.h"

namespace bench {
namespace {

// The number on the line "name:" of a /proc status file, or -1. (Matched at a line start, as
// "voluntary_ctxt_switches" is also the end of "nonvoluntary_ctxt_switches".)
long status_field(const std::string& status, const std::string& name) {
    std::string key = "\n" + name + ":";
    std::size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + key.size());
}

}  // namespace

Stats stats(std::vector<double> values) {
    Stats s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    auto rank = [&](double q) {
        auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        return values[std::min(values.size() - 1, k == 0 ? 0 : k - 1)];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.min = values.front();
    s.max = values.back();
    return s;
}

Usage usage(pid_t pid) {
    Usage u;
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = fixture::read_file(proc + "/stat");
    // utime and stime, the 14th and 15th fields, counted from the blank after the command's name
    // (in parentheses, and it may hold blanks itself), which comes before the 3rd.
    std::size_t at = stat.rfind(')');
    double ticks = 0;
    for (int k = 3; at != std::string::npos && k <= 15; ++k) {
        at = stat.find(' ', at + 1);  // the blank before field k
        if (at != std::string::npos && (k == 14 || k == 15)) ticks += std::atof(stat.c_str() + at + 1);
    }
    u.ticks_ms = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        ++u.threads;
        u.cpu_ms += std::atof(fixture::read_file(task.path() / "schedstat").c_str()) / 1e6;
        const std::string status = fixture::read_file(task.path() / "status");
        u.switches +=
            status_field(status, "voluntary_ctxt_switches") + status_field(status, "nonvoluntary_ctxt_switches");
    }
    return u;
}

double memory_kb(pid_t pid, const char* field) {
    return static_cast<double>(status_field(fixture::read_file("/proc/" + std::to_string(pid) + "/status"), field));
}

}  // namespace bench
