// The bank's lock: flock on a descriptor of its directory, which needs no file of its own and so
// works on a bank that cannot be written to.
#include "drill/banklock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace drill {

BankLock::BankLock(const std::string& dir, Kind kind) {
    fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // Not retried when a signal interrupts the wait: the program is then on its way out.
    held_ = ::flock(fd_, kind == kShared ? LOCK_SH : LOCK_EX) == 0;
}

BankLock::~BankLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
}

}  // namespace drill
