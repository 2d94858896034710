// Reading a bank record by record, and replacing one so that its two files change together.
#include "tools/bankfiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

#include "console/visible.h"
#include "drill/banklock.h"
#include "tools/gift.h"
#include "tools/util.h"

namespace banktool {
namespace {

std::string system_error(int code) { return std::strerror(code); }

// The bank's lock, said on standard error when it is not free at once and when it is given up.
struct SaidLock {
    drill::BankLock lock;
    SaidLock(const std::string& dir, drill::BankLock::Kind kind)
        : lock(dir, kind, [&] {
              std::cerr << "lurmeta-bank: " << console::visible(dir.empty() ? "." : dir)
                        << ": waiting for the bank's lock, which another program holds\n";
          }) {
        if (lock.given_up())
            std::cerr << "lurmeta-bank: " << console::visible(dir.empty() ? "." : dir)
                      << ": the lock is still held after " << drill::BankLock::kPatienceMs / 1000
                      << " s; going on without it\n";
    }
};

// The runs of xr.dat records that the questions name and the drill reads: each question's lines,
// and its explanation. Runs that do not lie inside the file's records are left out.
std::vector<std::pair<int, int>> named_runs(const std::vector<drill::TXT1>& index, long records) {
    std::vector<std::pair<int, int>> runs;
    auto add = [&](int16_t first, int16_t last) {
        if (first >= 0 && first <= last && last < records) runs.emplace_back(first, last);
    };
    for (std::size_t n = 1; n < index.size(); ++n) {
        add(index[n].T1, index[n].T2);
        add(index[n].T3, index[n].T4);
    }
    // Overlapping and adjoining runs as one, so that each record is read once.
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : runs) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

// A name in the bank's directory that nobody can have placed there beforehand: name, then twelve
// random hexadecimal digits.
std::string fresh_name(const char* name) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        std::random_device device;
        for (unsigned char& b : random) b = static_cast<unsigned char>(device());
    }
    std::string out = name;
    char hex[3];
    for (unsigned char b : random) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

// The renames that put a new bank in place, each taken back, the last first, when a later step
// fails.
class Renames {
public:
    Renames(int dir, const Syscalls& sys) : dir_(dir), sys_(sys) {}

    // Both names swap their files at once; false (with errno) when they cannot.
    bool exchange(const std::string& a, const std::string& b) { return step(a, b, RENAME_EXCHANGE); }
    // from takes the name to; false (with errno) when it cannot.
    bool move(const std::string& from, const std::string& to) { return step(from, to, 0); }

    // Takes back every rename done so far; false when one of them cannot be.
    bool undo() {
        for (auto d = done_.rbegin(); d != done_.rend(); ++d)
            if (sys_.rename(dir_, d->to.c_str(), d->from.c_str(), d->flags) != 0) return false;
        done_.clear();
        return true;
    }

private:
    struct Done {
        std::string from, to;
        unsigned flags;
    };
    bool step(const std::string& from, const std::string& to, unsigned flags) {
        if (sys_.rename(dir_, from.c_str(), to.c_str(), flags) != 0) return false;
        done_.push_back({from, to, flags});
        return true;
    }

    int dir_;
    const Syscalls& sys_;
    std::vector<Done> done_;
};

// What stands at name in the directory: nothing, or a file that a new one may replace. A
// directory or a device there is refused, before anything is written.
bool replaceable(int dir, const char* name, const std::string& path, bool& exists, std::string& error) {
    struct stat st {};
    exists = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        if (errno == ENOENT) return true;
        error = path + ": cannot be replaced: " + system_error(errno);
        return false;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
    error = path + (S_ISDIR(st.st_mode) ? ": is a directory" : ": is not a regular file") + "; it is not replaced";
    return false;
}

// The temporary names of a build in progress, for the handlers of the signals that end the tool:
// the names go on that way out too. Fixed buffers, as a handler may only make plain calls.
struct Pending {
    int dir = -1;
    char names[3][64] = {};  // the new xr.dat, the new xr.ind, the old xr.dat stepped aside
};
Pending g_pending;
enum Slot { kNewDat, kNewInd, kOldDat };

void note_pending(Slot slot, const std::string& name) {
    std::snprintf(g_pending.names[slot], sizeof g_pending.names[slot], "%s", name.c_str());
}

void remove_pending_and_end(int sig) {
    for (const char* name : g_pending.names)
        if (name[0]) unlinkat(g_pending.dir, name, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// While a build writes and renames: the signals that end the tool remove its temporary names
// first, and the file-size limit makes a write fail (EFBIG, a failure like a full disk) instead of
// killing the tool with SIGXFSZ. During the renames those signals wait (hold()), so that no name
// is removed while it holds a file of the bank; they act once everything is as it should be.
class EndingSignals {
public:
    explicit EndingSignals(int dir) {
        g_pending = {};
        g_pending.dir = dir;
        struct sigaction remove {
        }, ignore{};
        remove.sa_handler = remove_pending_and_end;
        sigemptyset(&remove.sa_mask);
        ignore.sa_handler = SIG_IGN;
        for (std::size_t k = 0; k < std::size(kEnding); ++k) {
            sigaction(kEnding[k], nullptr, &saved_[k]);
            if (saved_[k].sa_handler != SIG_IGN) sigaction(kEnding[k], &remove, nullptr);
        }
        sigaction(SIGXFSZ, &ignore, &saved_xfsz_);
        sigprocmask(SIG_SETMASK, nullptr, &mask_);
    }
    void hold() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kEnding) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, nullptr);
    }
    // Removes nothing itself: the names are gone or kept by then. A signal held meanwhile ends
    // the tool here.
    ~EndingSignals() {
        g_pending = {};
        sigaction(SIGXFSZ, &saved_xfsz_, nullptr);
        for (std::size_t k = 0; k < std::size(kEnding); ++k) sigaction(kEnding[k], &saved_[k], nullptr);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    static constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction saved_[std::size(kEnding)]{};
    struct sigaction saved_xfsz_ {};
    sigset_t mask_{};
};

// Gives the new file fd the mode and group of the file it replaces (like), and its owner when
// root builds: a private bank (0600, a group of its own) stays private. When the group cannot be
// kept, the group's permissions are not given to the one the file has instead.
void keep_mode_and_group(int fd, const struct stat& like) {
    mode_t mode = like.st_mode & 07777;
    if (fchown(fd, geteuid() == 0 ? like.st_uid : static_cast<uid_t>(-1), like.st_gid) != 0)
        mode &= ~static_cast<mode_t>(070);
    (void)fchmod(fd, mode);
}

// Writes bytes into a new file at a fresh name beginning with prefix: created only if nothing
// stands at that name, never through a symbolic link, and on disk before it is closed, with the
// mode and group of the file it replaces (like, when there is one). The name goes to made as soon
// as the file exists.
int write_aside(int dir, const char* prefix, Slot slot, const std::string& bytes, const Syscalls& sys,
                std::string& made, const struct stat* like) {
    Fd fd;
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        made = fresh_name(prefix);
        fd = Fd(openat(dir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) {
        made.clear();
        return errno;
    }
    note_pending(slot, made);
    if (like) keep_mode_and_group(fd.get(), *like);
    for (std::size_t at = 0; at < bytes.size();) {
        long n = sys.write(fd.get(), bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        at += static_cast<std::size_t>(n);
    }
    if (sys.fsync(fd.get()) != 0) return errno;
    return ::close(fd.release()) == 0 ? 0 : errno;  // a failed close is a failed write too
}

}  // namespace

Syscalls Syscalls::real() {
    return {
        [](int fd, const void* bytes, std::size_t size) { return static_cast<long>(::write(fd, bytes, size)); },
        [](int fd) { return ::fsync(fd); },
        [](int dir, const char* from, const char* to, unsigned flags) {
            return ::renameat2(dir, from, dir, to, flags);
        },
    };
}

bool Bank::operator==(const Bank& other) const {
    return dat_bytes(*this) == dat_bytes(other) && ind_bytes(*this) == ind_bytes(other);
}

std::string dat_bytes(const Bank& bank) {
    std::string out;
    for (const drill::TXT& t : bank.lines) out.append(reinterpret_cast<const char*>(&t), drill::kTxtSize);
    return out;
}

std::string ind_bytes(const Bank& bank) {
    std::string out;
    for (const drill::TXT1& r : bank.index) {
        unsigned char raw[drill::kTxt1Size];
        drill::encode_txt1(r, raw);
        out.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    return out;
}

bool read_bank(const std::string& dir, Bank& bank, std::string& error) {
    const std::string dat_path = path_in(dir, "xr.dat"), ind_path = path_in(dir, "xr.ind");
    drill::BankFile dat, ind;
    {
        const SaidLock lock(dir, drill::BankLock::kShared);  // the two files of one bank
        dat = drill::BankFile(dat_path);
        if (!dat.is_open()) return (error = open_failure(dat_path, dat)), false;
        ind = drill::BankFile(ind_path);
        if (!ind.is_open()) return (error = open_failure(ind_path, ind)), false;
    }
    bank = {};

    // xr.ind: record 0 and the question records; whatever follows them the drill never reads.
    unsigned char raw[(kQuestions + 1) * drill::kTxt1Size];
    const long got = ind.read_at(raw, sizeof raw, 0);
    if (got < 0) {
        error = ind_path + ": cannot be read: " + system_error(errno);
        return false;
    }
    for (long at = 0; at + drill::kTxt1Size <= got; at += drill::kTxt1Size)
        bank.index.push_back(drill::decode_txt1(raw + at));

    // xr.dat: only the records the runs name, each run read at once. Record numbers are 16 bits,
    // so nothing past record 32,767 is ever read, however large the file.
    const auto runs = named_runs(bank.index, static_cast<long>(dat.size() / drill::kTxtSize));
    if (runs.empty()) return true;
    bank.lines.resize(static_cast<std::size_t>(runs.back().second) + 1);
    for (const auto& [first, last] : runs) {
        const std::size_t size = static_cast<std::size_t>(last - first + 1) * drill::kTxtSize;
        if (dat.read_at(&bank.lines[static_cast<std::size_t>(first)], size, off_t{first} * drill::kTxtSize) < 0) {
            error = dat_path + ": cannot be read: " + system_error(errno);
            return false;
        }
    }
    return true;
}

namespace {

// The bank's directory, made when it is not there, and opened; an empty Fd, with why in error,
// when it cannot be.
Fd open_bank_dir(const std::string& shown, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(shown, ec);
    Fd d(::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d) return d;
    const int why = errno;
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(shown, link_ec);
    if (!link_ec && !std::filesystem::exists(shown, link_ec))  // a link to nothing: not "File exists"
        error = shown + ": is a symbolic link to " + target.string() + ", which does not exist";
    else
        error = shown + (why == ENOTDIR ? std::string(": is not a directory")
                                        : ": cannot be opened: " + (ec ? ec.message() : system_error(why)));
    return d;
}

// The new files beside the old ones, removed again unless they take the old ones' places.
struct Aside {
    int dir;
    std::string dat, ind, old;  // the new files' names, and where the old xr.dat steps aside
    bool keep = false;          // a failure could not be taken back: leave everything to be seen
    ~Aside() {
        for (const std::string* name : {&dat, &ind, &old})
            if (!keep && !name->empty()) unlinkat(dir, name->c_str(), 0);
    }
};

// The new xr.dat in the old one's place: the two swapped where the file system can, else the old
// one steps aside first. old_at: the name that holds the old xr.dat while the new pair goes in.
bool place_dat(Renames& renames, bool had_dat, Aside& aside, std::string& old_at) {
    if (!had_dat) return renames.move(aside.dat, "xr.dat");
    if (renames.exchange(aside.dat, "xr.dat")) {
        old_at = aside.dat;  // and is removed with it
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    aside.old = old_at = fresh_name("xr.dat.old-");
    return renames.move("xr.dat", aside.old) && renames.move(aside.dat, "xr.dat");
}

}  // namespace

bool write_bank(const std::string& dir, const Bank& bank, std::string& error, const Syscalls& sys) {
    const std::string shown = dir.empty() ? "." : dir;
    const std::string dat_path = path_in(dir, "xr.dat"), ind_path = path_in(dir, "xr.ind");
    Fd d = open_bank_dir(shown, error);
    if (!d) return false;
    bool had_dat = false, had_ind = false;
    if (!replaceable(d.get(), "xr.dat", dat_path, had_dat, error) ||
        !replaceable(d.get(), "xr.ind", ind_path, had_ind, error))
        return false;

    EndingSignals ending(d.get());  // declared before aside: its end comes after aside's removals
    Aside aside{d.get(), {}, {}, {}};
    struct stat old_dat {
    }, old_ind{};  // followed, when the bank's names are links
    const bool like_dat = had_dat && fstatat(d.get(), "xr.dat", &old_dat, 0) == 0 && S_ISREG(old_dat.st_mode);
    const bool like_ind = had_ind && fstatat(d.get(), "xr.ind", &old_ind, 0) == 0 && S_ISREG(old_ind.st_mode);
    if (int e = write_aside(d.get(), "xr.dat.tmp-", kNewDat, dat_bytes(bank), sys, aside.dat,
                            like_dat ? &old_dat : nullptr)) {
        error = dat_path + ": cannot be written: " + system_error(e);
        return false;
    }
    if (int e = write_aside(d.get(), "xr.ind.tmp-", kNewInd, ind_bytes(bank), sys, aside.ind,
                            like_ind ? &old_ind : nullptr)) {
        error = ind_path + ": cannot be written: " + system_error(e);
        return false;
    }

    // In place, under the lock that readers take while they open the two files.
    const SaidLock lock(dir, drill::BankLock::kExclusive);
    ending.hold();
    Renames renames(d.get(), sys);
    std::string old_at;
    const bool placed = place_dat(renames, had_dat, aside, old_at);
    if (placed && renames.move(aside.ind, "xr.ind")) {
        fsync(d.get());
        return true;
    }
    const int why = errno;
    if (!renames.undo()) {
        aside.keep = true;
        error = shown + ": the new bank could not be put in place (" + system_error(why) +
                "), nor the old one put back whole" +
                (old_at.empty() ? std::string() : "; the old xr.dat is kept as " + path_in(dir, old_at));
        return false;
    }
    error = (placed ? ind_path : dat_path) + ": cannot be replaced: " + system_error(why) + "; the bank in " + shown +
            " is as it was";
    return false;
}

}  // namespace banktool
