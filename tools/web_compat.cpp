// renameat2 and getrandom for the page, on its files in memory, where one thread alone ever
// looks: an exchange of two names is three renames, and a rename that must not replace looks
// first; the random bytes are the browser's, through getentropy.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    struct stat st;
    if (flags & RENAME_NOREPLACE) {
        if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return errno = EEXIST, -1;
        return renameat(from_dir, from, to_dir, to);
    }
    if (!(flags & RENAME_EXCHANGE)) return renameat(from_dir, from, to_dir, to);
    const std::string aside = std::string(to) + ".exchange";
    if (renameat(to_dir, to, to_dir, aside.c_str()) != 0) return -1;
    if (renameat(from_dir, from, to_dir, to) != 0) {
        renameat(to_dir, aside.c_str(), to_dir, to);
        return -1;
    }
    return renameat(to_dir, aside.c_str(), from_dir, from);
}

extern "C" ssize_t getrandom(void* into, size_t size, unsigned) {
    return getentropy(into, size) == 0 ? static_cast<ssize_t>(size) : -1;
}
