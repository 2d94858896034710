// A small pseudo-terminal driver for the benchmarks: starts a program on an 80 x 25 terminal,
// writes keys to it and reads what it draws, stamping each read with the monotonic clock. It
// answers the query for synchronized output (DECRQM 2026) as a terminal that has the mode does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

// The monotonic clock in nanoseconds, the one every benchmark measures with.
int64_t now_ns();

class Pty {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    // Starts argv[0] with argv on a new 80 x 25 pseudo-terminal, in dir, with TERM set to
    // xterm-256color and env added to this process's environment.
    explicit Pty(const std::vector<std::string>& argv, const std::string& dir = ".", const Env& env = {});
    // Ends the program (SIGTERM, then SIGKILL if it does not go) and reaps it.
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    pid_t pid() const { return pid_; }
    int64_t started_ns() const { return started_ns_; }  // just before the fork

    void write(std::string_view bytes);

    // Forgets what has been read so far: the next wait_for looks only at output read after it.
    void skip();
    // Reads until marker shows in the output since the last skip or match. Returns the time of
    // the read that completed it, or -1 when timeout_ms passed or the program closed the terminal.
    int64_t wait_for(std::string_view marker, int timeout_ms);
    // Reads until nothing comes for quiet_ms; returns the number of bytes read meanwhile.
    std::size_t drain(int quiet_ms);
    // Everything read since the last skip.
    std::string_view output() const { return out_; }
    int64_t first_byte_ns() const { return first_byte_ns_; }  // -1 before any output
    int64_t first_read_ns() const { return first_read_ns_; }  // of the first read since the last skip, or -1

    // Sends sig and waits for the program to end; returns its wait status.
    int stop(int sig);
    // Waits for the program to end by itself, reading what it writes meanwhile; returns its wait
    // status, or -1 when it is still running after timeout_ms.
    int wait_exit(int timeout_ms);

private:
    // One read with a timeout: the bytes read, 0 on timeout, -1 when the terminal is closed.
    long read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int64_t started_ns_ = 0;
    int64_t first_byte_ns_ = -1;
    int64_t first_read_ns_ = -1;
    std::string out_;
    std::size_t from_ = 0;
};

// Order statistics of a sample, for the figures the benchmarks print.
struct Stats {
    double median = 0, p99 = 0, min = 0, max = 0;
};
Stats stats(std::vector<double> values);

}  // namespace bench
