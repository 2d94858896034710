// Preloaded into lurmeta by the end-to-end tests: a signal that comes just before a system call
// that may wait. Once the file that LURMETA_LATE_SIGNAL names exists, the next write to standard
// output (or, with LURMETA_LATE_SIGNAL_AT=read, the next read of standard input) first raises
// SIGTERM (its handler has run by the time the call begins) and then goes to the C library as it
// is. A terminal that takes nothing then holds that write, and one that sends nothing that read,
// and the signal can no longer cut it short: only the program's own guard against such a wait
// ends it.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool g_raised = false;  // once only

// Raises the signal once, before the call named, when the trigger file exists.
void maybe_raise(const char* call) {
    if (g_raised) return;
    const char* at = std::getenv("LURMETA_LATE_SIGNAL_AT");
    if (std::strcmp(at ? at : "write", call) != 0) return;
    const char* trigger = std::getenv("LURMETA_LATE_SIGNAL");
    if (trigger && access(trigger, F_OK) == 0) {
        g_raised = true;
        std::raise(SIGTERM);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (fd == STDOUT_FILENO) maybe_raise("write");
    return real(fd, buf, count);
}

extern "C" ssize_t read(int fd, void* buf, size_t count) {
    static auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
    if (fd == STDIN_FILENO) maybe_raise("read");
    return real(fd, buf, count);
}
