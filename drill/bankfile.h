// The file operations that the drill and the bank tool share: a file opened read-only without
// waiting and kept only when it is a regular one, reads at an offset, a whole file read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace drill {

// What an open that found a directory, a FIFO or a device gives as its error: the file is
// closed again.
inline constexpr int kNotRegular = -1;

// A file opened for reading. The open never waits (O_NONBLOCK keeps a FIFO from blocking it), and
// only a regular file is kept; its reads then wait as on any file. A system call that a signal
// interrupts is made again, once the console has looked at the signal (one that ends the
// program unwinds from there).
class BankFile {
public:
    BankFile() = default;
    explicit BankFile(const std::string& path);
    ~BankFile();
    BankFile(BankFile&& other) noexcept;
    BankFile& operator=(BankFile&& other) noexcept;
    BankFile(const BankFile&) = delete;
    BankFile& operator=(const BankFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }           // 0 once open, else errno or kNotRegular
    bool directory() const { return directory_; }  // refused because it is a directory
    off_t size() const { return size_; }           // its size when it was opened

    // Reads up to n bytes at offset, as many as the file holds there: the count, or -1 with
    // errno set.
    ssize_t read_at(void* into, std::size_t n, off_t offset) const;
    // Whether all n bytes at offset were read.
    bool read_all_at(void* into, std::size_t n, off_t offset) const {
        return read_at(into, n, offset) == static_cast<ssize_t>(n);
    }

private:
    int fd_ = -1;
    int error_ = 0;
    bool directory_ = false;
    off_t size_ = 0;
};

// The whole of a regular file, read to its end (as far as it has grown while it was read): true,
// or false with error set to errno or kNotRegular (and directory when it is one).
bool read_whole(const std::string& path, std::string& bytes, int& error, bool& directory);

// The letters of the Latin alphabet, A to Z and a to z: an answer key is one of them.
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace drill
