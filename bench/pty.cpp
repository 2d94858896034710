// The benchmarks' pseudo-terminal driver: forkpty, a poll loop over the master side, and the
// order statistics of the figures.
#include "bench/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace bench {

// The seconds are widened to 64 bits before the multiplication, so the product cannot overflow
// where time_t or long is narrower.
int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

Pty::Pty(const std::vector<std::string>& argv, const std::string& dir, const Env& env) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    started_ns_ = now_ns();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        setenv("LURMETA_RECORD", "0", 1);  // a benchmark keeps no record of results
        // Set after the defaults above, so an entry in env can override TERM or LURMETA_RECORD.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit ends the forked copy without running the parent's exit handlers or flushing its
        // stdio buffers; a failed chdir or execv shows only as exit status 127.
        _exit(127);
    }
}

Pty::~Pty() {
    // Stopping comes before closing, because wait_exit still reads from the master while the
    // program ends.
    if (pid_ > 0) stop(SIGTERM);
    if (master_ >= 0) close(master_);
}

// Returns 0 if the program was already reaped, and -1 if even SIGKILL brings no exit within its
// own 3 s wait.
int Pty::stop(int sig) {
    if (pid_ <= 0) return 0;
    kill(pid_, sig);
    int status = wait_exit(3000);
    if (status == -1) {
        kill(pid_, SIGKILL);
        status = wait_exit(3000);
    }
    return status;
}

int Pty::wait_exit(int timeout_ms) {
    if (pid_ <= 0) return 0;
    int status = 0;
    // Keep reading while it ends, so that it never blocks on a full terminal buffer.
    for (int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000; waitpid(pid_, &status, WNOHANG) == 0;) {
        if (now_ns() > deadline) return -1;
        // A closed terminal makes read_some return at once, so the sleep keeps this loop from
        // spinning.
        if (read_some(10) < 0) usleep(1000);  // closed: only the exit is left to come
    }
    // Marks the child as reaped, so a later stop or the destructor cannot signal a process that
    // has taken over its pid.
    pid_ = -1;
    return status;
}

void Pty::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot write to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

long Pty::read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready == 0) return 0;
    if (ready < 0) return errno == EINTR ? 0 : -1;
    char buf[16384];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return n < 0 && errno == EINTR ? 0 : -1;  // EIO once the program has gone
    // Set once for the whole run, while first_read_ns_ is set again after each skip.
    if (first_byte_ns_ < 0) first_byte_ns_ = now_ns();
    if (first_read_ns_ < 0) first_read_ns_ = now_ns();
    out_.append(buf, static_cast<std::size_t>(n));
    // The query comes in the program's first write, whole.
    if (std::string_view(buf, static_cast<std::size_t>(n)).find("\x1b[?2026$p") != std::string_view::npos)
        write("\x1b[?2026;2$y");
    return n;
}

void Pty::skip() {
    out_.clear();
    from_ = 0;
    first_read_ns_ = -1;
}

int64_t Pty::wait_for(std::string_view marker, int timeout_ms) {
    int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
    for (std::size_t search = from_;;) {
        std::size_t found = out_.find(marker, search);
        if (found != std::string::npos) {
            // The next wait starts past this match, so the same occurrence never satisfies two
            // waits.
            from_ = found + marker.size();
            return now_ns();
        }
        // Only the tail that the next read can complete needs looking at again.
        if (out_.size() > search + marker.size()) search = out_.size() - marker.size();
        int64_t left_ns = deadline - now_ns();
        if (left_ns <= 0) return -1;
        // Rounded up to at least 1 ms: with 0.4 ms left, a plain division would give poll a
        // timeout of 0 and spin until the deadline.
        if (read_some(static_cast<int>(left_ns / 1'000'000) + 1) < 0) return -1;
    }
}

// The quiet period restarts with each read, so steady output prolongs the call; what is read stays
// in out_ for wait_for.
std::size_t Pty::drain(int quiet_ms) {
    std::size_t before = out_.size();
    while (read_some(quiet_ms) > 0) {
    }
    return out_.size() - before;
}

Stats stats(std::vector<double> values) {
    Stats s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    auto rank = [&](double q) {
        // Nearest rank, without interpolation: of 50 values the median is the 25th (index 24), and
        // p99 gives ceil(49.5) = 50, the largest.
        auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        return values[std::min(values.size() - 1, k == 0 ? 0 : k - 1)];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.min = values.front();
    s.max = values.back();
    return s;
}

}  // namespace bench
