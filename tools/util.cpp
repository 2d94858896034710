// The small functions that the parts of lurmeta-bank share.
#include "tools/util.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace banktool {

// Returns a half-open range: two blanks, a letter and a blank give {2, 3}. For three blanks the
// first loop runs to the end and the result is the empty range {3, 3}.
std::pair<std::size_t, std::size_t> trim_blanks(std::u32string_view s) {
    std::size_t first = 0, last = s.size();
    while (first < last && is_blank(s[first])) ++first;
    while (last > first && is_blank(s[last - 1])) --last;
    return {first, last};
}

std::string hex_byte(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::string code_point(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// The contents of utf8 count only when this returns true; a failed conversion can leave the
// oversized buffer in it.
bool windows_1255_to_utf8(std::string_view bytes, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1255");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    utf8.assign(bytes.size() * 3 + 16, '\0');  // a character of it takes at most three bytes of UTF-8
    char* in = const_cast<char*>(bytes.data());
    char* out = utf8.data();
    std::size_t in_left = bytes.size(), out_left = utf8.size();
    std::size_t done = iconv(cd, &in, &in_left, &out, &out_left);
    // A letter can wait in the converter for a point that combines with it, so without this last
    // call the end of the text could be lost.
    if (done != static_cast<std::size_t>(-1)) done = iconv(cd, nullptr, nullptr, &out, &out_left);  // what it holds back
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return false;
    utf8.resize(utf8.size() - out_left);
    return true;
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller owns the descriptor returned and must close it; on -1 error holds the message.
int open_regular(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type is then
    // checked on the open descriptor, so what was checked is what gets read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        error = path + ": cannot be read: " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        error = path + ": cannot be read: it is a directory";
    else if (!S_ISREG(st.st_mode))
        error = path + ": is not a regular file";
    else
        return fd;
    ::close(fd);
    return -1;
}

// A count below size means the end of the file was reached, since short reads are carried on; -1
// means a read failed.
long read_at(int fd, void* into, std::size_t size, long offset) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, static_cast<char*>(into) + got, size - got, offset + static_cast<long>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
    Fd fd(open_regular(path, error));
    if (!fd) return false;
    struct stat st {};
    fstat(fd.get(), &st);
    // A regular file read to its end: the size is where to start, and a file that grows while it
    // is read is read as far as it has grown.
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    for (;;) {
        // A full buffer does not prove the end. A file of 100 bytes fills its 100, the buffer
        // grows to 65636, the next read gives 0, and the loop ends with have at 100.
        if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
        long n = read_at(fd.get(), bytes.data() + have, bytes.size() - have, static_cast<long>(have));
        if (n < 0) {
            error = path + ": cannot be read: " + std::strerror(errno);
            return false;
        }
        have += static_cast<std::size_t>(n);
        if (have < bytes.size()) break;
    }
    bytes.resize(have);
    return true;
}

}  // namespace banktool
