// A compiled bank's two files, xr.dat and xr.ind: read the way the drill reads them, and written so
// that no reader ever opens one new file with one old one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "drill/records.h"

namespace banktool {

// Both files, record by record.
struct Bank {
    std::vector<drill::TXT> lines;   // xr.dat, by record number
    std::vector<drill::TXT1> index;  // xr.ind; record 0 first

    bool operator==(const Bank& other) const;
};

// The bytes of each file, exactly as they are written.
std::string dat_bytes(const Bank& bank);
std::string ind_bytes(const Bank& bank);

// Reads DIR/xr.dat and DIR/xr.ind as the drill does: of xr.ind its record 0 and the records of
// questions 1 to 120, of xr.dat only the records that their runs name. lines then reaches as far
// as the last named record that xr.dat holds, with the records that no run names left empty; so a
// run lies inside xr.dat exactly when it lies inside lines, and a 2 GB xr.dat costs what its
// questions do. Both must be regular files. Returns false, with the reason in error, when a file
// cannot be read.
bool read_bank(const std::string& dir, Bank& bank, std::string& error);

// The system calls with which write_bank replaces a bank, so that a test can make any one of them
// fail; real() gives the system's own.
struct Syscalls {
    std::function<long(int fd, const void* bytes, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    // renameat2(dir, from, dir, to, flags), within one directory
    std::function<int(int dir, const char* from, const char* to, unsigned flags)> rename;
    static Syscalls real();
};

// Writes the bank into DIR, making DIR when needed. Both files are written beside the old ones
// under names nobody can have placed there, then put in place while the bank's lock is held
// exclusively: a drill that opens the bank meanwhile waits, and then opens the new pair. When any
// step fails, the old bank is left as it was and nothing else is left behind; the error names the
// directory or the file as the user knows them.
bool write_bank(const std::string& dir, const Bank& bank, std::string& error, const Syscalls& sys = Syscalls::real());

}  // namespace banktool
