// A sound server that takes connections and never says a word, for the tests of a sound device
// that never finishes opening: libpulse waits 30 s for its answer. The socket is listened on and
// never accepted from; the kernel completes the connections by itself.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace speaker_test {

class SilentServer {
public:
    explicit SilentServer(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ok_ = fd_ >= 0 && path.size() < sizeof addr.sun_path &&
              bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 16) == 0;
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

}  // namespace speaker_test
