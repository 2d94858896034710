// Preloaded into lurmeta by the end-to-end tests: a signal that comes just before a write. Once
// the file that LURMETA_LATE_SIGNAL names exists, the next write to standard output first raises
// SIGTERM (its handler has run by the time the write begins) and then goes to the C library as it
// is. A terminal that takes nothing then holds that write, and the signal can no longer cut it
// short: only the program's own guard against such a wait ends it.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

bool g_raised = false;  // once only

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (fd == STDOUT_FILENO && !g_raised) {
        const char* trigger = std::getenv("LURMETA_LATE_SIGNAL");
        if (trigger && access(trigger, F_OK) == 0) {
            g_raised = true;
            std::raise(SIGTERM);
        }
    }
    return real(fd, buf, count);
}
