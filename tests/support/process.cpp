// Two pipes read side by side, so that neither fills up while the other waits.
#include "tests/support/process.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace process {

// Polls both descriptors against one shared deadline, appends what arrives to the matching string
// and retires each pipe at its end of file, until both are retired or time runs out.
bool read_until_closed(int out_fd, int err_fd, int timeout_ms, std::string& out, std::string& err) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    bool closed = true;
    for (int open_fds = 2; open_fds > 0;) {
        // Recomputed each round, so steady output cannot stretch the limit: 300 ms into a limit of
        // 1000, poll waits at most 700.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            closed = false;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // A hang-up also sets revents, so a closed pipe reaches read, which then returns 0.
            if (fds[k].fd < 0 || !fds[k].revents) continue;
            char buf[4096];
            ssize_t got = read(fds[k].fd, buf, sizeof buf);
            if (got > 0) {
                into[k]->append(buf, static_cast<std::size_t>(got));
            } else {
                close(fds[k].fd);
                // poll skips negative descriptors, and the last loop does not close this one
                // twice.
                fds[k].fd = -1;
                --open_fds;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    return closed;
}

}  // namespace process
