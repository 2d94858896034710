// Opening and reading bank files, for the drill and the bank tool.
#include "drill/bankfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/console.h"

namespace drill {
namespace {

template <class Call>
auto again(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
        console::after_interrupt();
    }
}

}  // namespace

BankFile::BankFile(const std::string& path) {
    const int fd = again([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error_ = kNotRegular;
        directory_ = S_ISDIR(st.st_mode);
    } else if (fcntl(fd, F_SETFL, 0) != 0) {  // reads wait as on any file (a file system may honour the flag)
        error_ = errno;
    }
    if (error_ != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = st.st_size;
}

BankFile::~BankFile() {
    if (fd_ >= 0) ::close(fd_);
}

BankFile::BankFile(BankFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), directory_(other.directory_), size_(other.size_) {}

BankFile& BankFile::operator=(BankFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        directory_ = other.directory_;
        size_ = other.size_;
    }
    return *this;
}

ssize_t BankFile::read_at(void* into, std::size_t n, off_t offset) const {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = again([&] { return ::pread(fd_, bytes + got, n - got, offset + static_cast<off_t>(got)); });
        if (r < 0) return -1;
        if (r == 0) break;  // the end of the file
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool read_whole(const std::string& path, std::string& bytes, int& error, bool& directory) {
    const BankFile file(path);
    error = file.error();
    directory = file.directory();
    if (!file.is_open()) return false;
    // The size is where to start; a file that grows while it is read is read as far as it has grown.
    bytes.assign(static_cast<std::size_t>(file.size()), '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
        const ssize_t n = file.read_at(bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
        if (n < 0) {
            error = errno;
            return false;
        }
        have += static_cast<std::size_t>(n);
        if (have < bytes.size()) break;
    }
    bytes.resize(have);
    return true;
}

}  // namespace drill
