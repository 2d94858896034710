// Small functions that the parts of lurmeta-bank share: kinds of characters, paths, hexadecimal
// names of bytes and characters, and reading a file that must be a regular one (through the
// drill's bank files).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "drill/bankfile.h"

namespace banktool {

inline bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }
inline bool is_hebrew(char32_t c) { return c >= 0x05D0 && c <= 0x05EA; }  // the letters alef to tav
using drill::is_letter;

// Where s is left once the blanks at both its ends are cut off: the first and one past the last
// character kept.
std::pair<std::size_t, std::size_t> trim_blanks(std::u32string_view s);

// A file of a directory, "" being the working one: dir/name, or name.
inline std::string path_in(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::string hex_byte(unsigned char b);  // "0x1B"
std::string code_point(char32_t c);     // "U+05B8"

// Reads the whole of a regular file into bytes; false with the reason in error (a directory, a
// device or a FIFO is refused with a message that names it).
bool read_file(const std::string& path, std::string& bytes, std::string& error);

// Why the bank file at path did not open, in words.
std::string open_failure(const std::string& path, const drill::BankFile& file);

// Text in Windows-1255, the legacy encoding of Hebrew files, as UTF-8 (with glibc's iconv); false
// when it holds a byte that Windows-1255 leaves undefined.
bool windows_1255_to_utf8(std::string_view bytes, std::string& utf8);

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace banktool
