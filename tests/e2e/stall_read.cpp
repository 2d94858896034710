// Preloaded into lurmeta by the end-to-end tests, a file system that stalls: the first pread of
// the file whose path ends as LURMETA_STALL says waits until a signal interrupts it and then
// fails with EINTR, as a read on a network file system does. The stall announces itself by
// creating the file LURMETA_STALL_MARK. Every other read goes to the C library as it is.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool g_stalled = false;  // once only: the read made again after the signal goes through

bool is_stalled_file(int fd) {
    const char* suffix = std::getenv("LURMETA_STALL");
    if (g_stalled || !suffix) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return false;
    path[n] = 0;
    std::size_t len = std::strlen(suffix);
    return static_cast<std::size_t>(n) >= len && std::strcmp(path + n - len, suffix) == 0;
}

// True when the read was stalled and a signal ended the stall.
bool stall(int fd) {
    if (!is_stalled_file(fd)) return false;
    g_stalled = true;
    if (const char* mark = std::getenv("LURMETA_STALL_MARK")) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    timespec wait{30, 0};
    return nanosleep(&wait, nullptr) != 0 && errno == EINTR;
}

template <class Real>
Real next(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (stall(fd)) {
        errno = EINTR;
        return -1;
    }
    return real(fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    static auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (stall(fd)) {
        errno = EINTR;
        return -1;
    }
    return real(fd, buf, count, offset);
}
