// The lock that keeps a bank's two files together: whoever opens xr.dat and xr.ind holds it shared
// while opening them, and `lurmeta-bank build` holds it exclusively while it puts a new pair in
// place, so that no reader ever opens one new file with one old one.
#pragma once

#include <string>

namespace drill {

// An flock(2) on the bank's directory ("" is the current one), held for the object's lifetime. A
// directory that cannot be opened or locked (a file system without flock) gives no lock: a reader
// then opens as it would have without one.
class BankLock {
public:
    enum Kind { kShared, kExclusive };
    BankLock(const std::string& dir, Kind kind);
    ~BankLock();
    BankLock(const BankLock&) = delete;
    BankLock& operator=(const BankLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace drill
