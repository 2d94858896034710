// The bank's lock: flock on a descriptor of its directory, which needs no file of its own and so
// works on a bank that cannot be written to.
#include "drill/banklock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "console/console.h"

namespace drill {

BankLock::BankLock(const std::string& dir, Kind kind, const std::function<void()>& waiting) {
    fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    constexpr int kStepMs = 5;
    const int op = (kind == kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    try {
        for (bool told = false;;) {
            if (::flock(fd_, op) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;  // a file system without flock: no lock
            if (std::chrono::steady_clock::now() >= until) {
                given_up_ = true;
                return;
            }
            if (!told && waiting) waiting();
            told = true;
            console::idle_ms(kStepMs);  // Ctrl-Break or an ending signal unwinds from here
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

BankLock::~BankLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
}

}  // namespace drill
