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

// Blanks are cut from the front first, and the second loop stops at first, so a text of blanks
// alone gives an empty range at its end: two blanks give {2, 2}, while " ab " gives {1, 3}.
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
    // Four digits are the least, not the most: U+10FFFF takes eight characters and the closing
    // null, which still fit.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

bool windows_1255_to_utf8(std::string_view bytes, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1255");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    utf8.assign(bytes.size() * 3 + 16, '\0');  // a character of it takes at most three bytes of UTF-8
    char* in = const_cast<char*>(bytes.data());
    char* out = utf8.data();
    std::size_t in_left = bytes.size(), out_left = utf8.size();
    std::size_t done = iconv(cd, &in, &in_left, &out, &out_left);
    // The decoder may keep the last letter to join it with a point that follows; without this call
    // a text ending in such a letter would lose it.
    if (done != static_cast<std::size_t>(-1))
        done = iconv(cd, nullptr, nullptr, &out, &out_left);  // what it holds back
    // Closed before the result is looked at, so that a failed conversion frees it too.
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return false;
    // For three ASCII letters the buffer is 25 long and 22 stay unused, which leaves 3.
    utf8.resize(utf8.size() - out_left);
    return true;
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor and keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
    int err = 0;
    bool directory = false;
    if (drill::read_whole(path, bytes, err, directory)) return true;
    // This value gets its own wording and does not go through strerror.
    if (err == drill::kNotRegular)
        error = path + (directory ? ": cannot be read: it is a directory" : ": is not a regular file");
    else
        error = path + ": cannot be read: " + std::strerror(err);
    return false;
}

std::string open_failure(const std::string& path, const drill::BankFile& file) {
    if (file.error() == drill::kNotRegular)
        return path + (file.directory() ? ": cannot be read: it is a directory" : ": is not a regular file");
    return path + ": cannot be opened: " + std::strerror(file.error());
}

}  // namespace banktool
