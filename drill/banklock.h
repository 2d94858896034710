// The lock that keeps a bank's two files together: whoever opens xr.dat and xr.ind holds it shared
// while opening them, and `lurmeta-bank build` holds it exclusively while it puts a new pair in
// place, so that no reader ever opens one new file with one old one.
#pragma once

#include <functional>
#include <string>

namespace drill {

// An flock(2) on the bank's directory ("" is the current one), held for the object's lifetime. A
// directory that cannot be opened or locked (a file system without flock) gives no lock: a reader
// then opens as it would have without one. Anyone who can read the directory can take its lock,
// so a lock may never hold a student: it is tried without blocking for a bounded time (a build's
// renames take milliseconds, a reader's opens microseconds), signals and keys still read, and then
// the program goes on without it (the drill checks the pair it opened anyway). waiting is called
// once when the lock is not free at once, so that a tool can say what it waits for.
class BankLock {
public:
    enum Kind { kShared, kExclusive };
    static constexpr int kPatienceMs = 2000;
    BankLock(const std::string& dir, Kind kind, const std::function<void()>& waiting = {});
    ~BankLock();
    BankLock(const BankLock&) = delete;
    BankLock& operator=(const BankLock&) = delete;

    bool held() const { return held_; }
    bool given_up() const { return given_up_; }  // someone held it for all of kPatienceMs

private:
    int fd_ = -1;
    bool held_ = false;
    bool given_up_ = false;
};

}  // namespace drill
