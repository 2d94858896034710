// The files that lurmeta-bank reads and writes, attacked: things that are not files where files
// should be, a 2 GB xr.dat, links placed beside a bank, and a build whose every system call may
// fail, with a drill opening the bank while it is being replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "drill/bank.h"
#include "tests/bank_tool/support.h"
#include "tests/support/fixture_bank.h"
#include "tools/bankcheck.h"
#include "tools/bankfiles.h"
#include "tools/compile.h"

namespace {

namespace fs = std::filesystem;

const banktool::Bank& shipped() {
    static const banktool::Bank bank = banktool::build(banktest::shipped_sources()).bank;
    return bank;
}

std::string shipped_dir() {
    const std::string dir = fixture::temp_dir();
    std::string error;
    EXPECT_TRUE(banktool::write_bank(dir, shipped(), error)) << error;
    return dir;
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What can stand where a file is expected, and what lurmeta-bank says of it.
struct NotAFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* says;
};
const NotAFile kNotFiles[] = {
    {"a directory", [](const std::string& p) { fs::create_directory(p); }, ": cannot be read: it is a directory"},
    {"a FIFO nobody writes", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     ": is not a regular file"},
    {"/dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, ": is not a regular file"},
    {"/dev/urandom", [](const std::string& p) { fs::create_symlink("/dev/urandom", p); }, ": is not a regular file"},
};

// Each command, run as it is (a FIFO would hang it), on each of them in each place it reads.
TEST(BankFiles, EveryCommandRefusesWhatIsNotARegularFile) {
    const struct {
        const char* name;
        const char* replaced;  // in a directory holding the shipped bank
        std::function<std::vector<std::string>(const std::string& dir)> args;
    } commands[] = {
        {"build's source", "source.gift",
         [](const std::string& d) {
             return std::vector<std::string>{"build", d + "/source.gift", "-o", d + "/out"};
         }},
        {"check's xr.dat", "xr.dat",
         [](const std::string& d) {
             return std::vector<std::string>{"check", d};
         }},
        {"check's xr.ind", "xr.ind",
         [](const std::string& d) {
             return std::vector<std::string>{"check", d};
         }},
        {"dump's xr.dat", "xr.dat",
         [](const std::string& d) {
             return std::vector<std::string>{"dump", d};
         }},
        {"show's xr.dat", "xr.dat",
         [](const std::string& d) {
             return std::vector<std::string>{"show", d, "1"};
         }},
        {"show's xr.ind", "xr.ind",
         [](const std::string& d) {
             return std::vector<std::string>{"show", d, "1"};
         }},
    };
    for (const auto& c : commands) {
        for (const NotAFile& kind : kNotFiles) {
            SCOPED_TRACE(std::string(c.name) + " is " + kind.name);
            const std::string dir = shipped_dir();
            const std::string path = dir + "/" + c.replaced;
            fs::remove(path);
            kind.make(path);
            const banktest::Ran r = banktest::run_program(LURMETA_BANK_BIN, c.args(dir));
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, "lurmeta-bank: " + path + kind.says + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(dir + "/out"));
        }
    }
}

// A 2 GB xr.dat (sparse, so that it costs no disk): only the records the index names are read,
// and nothing past record 32,767, the last that a 16-bit record number reaches.
TEST(BankFiles, ReadOnlyTheRecordsTheIndexNames) {
    const std::string dir = shipped_dir();
    const std::vector<std::vector<std::string>> commands = {{"check", dir}, {"dump", dir}, {"show", dir, "5"}};
    std::vector<banktest::Ran> before;
    for (const auto& c : commands) before.push_back(banktest::run(c));

    fs::resize_file(dir + "/xr.dat", 2ull << 30);
    banktool::Bank bank;
    std::string error;
    ASSERT_TRUE(banktool::read_bank(dir, bank, error)) << error;
    EXPECT_EQ(bank.lines.size(), shipped().lines.size());  // the last named record, not the file's end
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i][0]);
        const banktest::Ran after = banktest::run(commands[i]);
        EXPECT_EQ(after.code, before[i].code);
        EXPECT_EQ(after.out, before[i].out);
        EXPECT_EQ(after.err, before[i].err);
    }

    // Question 120 moved to the very last records that can be named.
    const int far = 32767 - 4;
    const int fd = open((dir + "/xr.dat").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char* lines[] = {"Far away", "(A) one", "(B) two", "(C) three", "(D) four"};
    for (int i = 0; i < 5; ++i) {
        char record[drill::kTxtSize] = {static_cast<char>(std::strlen(lines[i]))};
        std::memcpy(record + 1, lines[i], std::strlen(lines[i]));
        ASSERT_EQ(pwrite(fd, record, sizeof record, static_cast<off_t>(far + i) * drill::kTxtSize), drill::kTxtSize);
    }
    close(fd);
    banktool::Bank moved = shipped();
    moved.index[120] = {'C', far, 32767, 1, 0};
    {
        std::ofstream ind(dir + "/xr.ind", std::ios::binary);
        ind << banktool::ind_bytes(moved);
    }
    ASSERT_TRUE(banktool::read_bank(dir, bank, error)) << error;
    EXPECT_EQ(bank.lines.size(), 32768u);
    EXPECT_EQ(bank.lines[32767].TX(), "(D) four");
    const banktest::Ran check = banktest::run({"check", dir});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(banktest::run({"dump", dir}).out.find("::Q120:: Far away {\n~one\n~two\n=three\n~four\n}\n"),
              std::string::npos);
}

// The bank a build replaces, and the one it writes: different in every file, so that a mixed
// pair shows. The old index names records past the end of the new xr.dat.
fixture::Bank old_bank() {
    fixture::Bank b = fixture::plain_bank();
    b.lines.insert(b.lines.end(), 3000, "padding");
    const drill::TXT1 last = b.index[120];
    for (int i = 0; i <= last.T2 - last.T1; ++i) b.lines.push_back(b.lines[static_cast<std::size_t>(last.T1 + i)]);
    b.index[120].T1 = static_cast<int16_t>(b.lines.size() - 5);
    b.index[120].T2 = static_cast<int16_t>(b.lines.size() - 1);
    return b;
}

std::string file_bytes(const std::string& path) { return fs::exists(path) ? banktest::read_file(path) : "(none)"; }

// System calls of write_bank that fail as told: the nth call of each one named.
struct Failure {
    const char* call;  // "write", "fsync" or "rename"
    int nth;
    int error;
};
banktool::Syscalls failing(const std::vector<Failure>& failures) {
    const banktool::Syscalls real = banktool::Syscalls::real();
    auto calls = std::make_shared<std::map<std::string, int>>();
    auto fails = [=](const char* call) {
        const int n = ++(*calls)[call];
        for (const Failure& f : failures)
            if (call == std::string(f.call) && n == f.nth) {
                errno = f.error;
                return true;
            }
        return false;
    };
    banktool::Syscalls s;
    s.write = [=](int fd, const void* b, std::size_t n) { return fails("write") ? -1L : real.write(fd, b, n); };
    s.fsync = [=](int fd) { return fails("fsync") ? -1 : real.fsync(fd); };
    s.rename = [=](int d, const char* from, const char* to, unsigned flags) {
        return fails("rename") ? -1 : real.rename(d, from, to, flags);
    };
    return s;
}

TEST(BankFiles, AFailedBuildLeavesTheOldBankWholeAndNothingElse) {
    const struct {
        const char* name;
        std::vector<Failure> failures;
        bool old_bank = true;  // the directory holds a bank before
        std::string error;     // "" : the build succeeds
    } cases[] = {
        {"xr.dat's write fails", {{"write", 1, EIO}}, true, "DIR/xr.dat: cannot be written: Input/output error"},
        {"the disk fills during xr.ind",
         {{"write", 2, ENOSPC}},
         true,
         "DIR/xr.ind: cannot be written: No space left on device"},
        {"xr.dat never reaches the disk",
         {{"fsync", 1, EIO}},
         true,
         "DIR/xr.dat: cannot be written: Input/output error"},
        {"the first rename fails",
         {{"rename", 1, EIO}},
         true,
         "DIR/xr.dat: cannot be replaced: Input/output error; the bank in DIR is as it was"},
        {"the second rename fails",
         {{"rename", 2, EIO}},
         true,
         "DIR/xr.ind: cannot be replaced: Input/output error; the bank in DIR is as it was"},
        {"the second rename fails where there was no bank",
         {{"rename", 2, ENOSPC}},
         false,
         "DIR/xr.ind: cannot be replaced: No space left on device; the bank in DIR is as it was"},
        // A file system that cannot swap two names (exFAT, for one): the old xr.dat steps aside.
        {"no swap", {{"rename", 1, EINVAL}}, true, ""},
        {"no swap, and the new xr.dat cannot take its place",
         {{"rename", 1, EINVAL}, {"rename", 3, EIO}},
         true,
         "DIR/xr.dat: cannot be replaced: Input/output error; the bank in DIR is as it was"},
        {"no swap, and the last rename fails",
         {{"rename", 1, EINVAL}, {"rename", 4, EIO}},
         true,
         "DIR/xr.ind: cannot be replaced: Input/output error; the bank in DIR is as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fixture::temp_dir();
        write_text(dir + "/notes", "the user's own file\n");
        if (c.old_bank) old_bank().write(dir);
        const std::vector<std::string> was = banktest::listing(dir);
        const std::string dat = file_bytes(dir + "/xr.dat"), ind = file_bytes(dir + "/xr.ind");

        std::string error;
        const bool written = banktool::write_bank(dir, shipped(), error, failing(c.failures));
        for (std::size_t at; (at = error.find(dir)) != std::string::npos;) error.replace(at, dir.size(), "DIR");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(written, c.error.empty());
        if (written) {
            EXPECT_EQ(banktest::listing(dir), (std::vector<std::string>{"notes", "xr.dat", "xr.ind"}));
            EXPECT_EQ(file_bytes(dir + "/xr.dat"), banktool::dat_bytes(shipped()));
            EXPECT_EQ(file_bytes(dir + "/xr.ind"), banktool::ind_bytes(shipped()));
        } else {
            EXPECT_EQ(banktest::listing(dir), was);
            EXPECT_EQ(file_bytes(dir + "/xr.dat"), dat);
            EXPECT_EQ(file_bytes(dir + "/xr.ind"), ind);
        }
    }
}

// A failure while a failure is taken back: said, and nothing removed, the old xr.dat kept where
// the message says.
TEST(BankFiles, AFailureThatCannotBeTakenBackIsSaid) {
    const std::string dir = fixture::temp_dir();
    old_bank().write(dir);
    const std::string old_dat = banktest::read_file(dir + "/xr.dat");
    std::string error;
    EXPECT_FALSE(banktool::write_bank(dir, shipped(), error, failing({{"rename", 2, EIO}, {"rename", 3, EIO}})));
    const std::string says = dir +
                             ": the new bank could not be put in place (Input/output error), nor the old one put "
                             "back whole; the old xr.dat is kept as " +
                             dir + "/";
    ASSERT_EQ(error.substr(0, says.size()), says);
    EXPECT_EQ(banktest::read_file(error.substr(says.size() - dir.size() - 1)), old_dat);
    EXPECT_EQ(banktest::listing(dir).size(), 4u);  // xr.dat, xr.ind, the old xr.dat, the new xr.ind
}

// A drill that opens the bank between the two renames waits for the second, and opens the new
// pair: it never reads the new xr.dat through the old xr.ind. So does lurmeta-bank itself.
TEST(BankFiles, AReaderNeverOpensOneNewFileWithOneOld) {
    const std::string dir = fixture::temp_dir();
    old_bank().write(dir);
    std::vector<std::string> drill_saw;
    std::string tools_saw;
    std::thread reader;
    banktool::Syscalls between = banktool::Syscalls::real();
    int renames = 0;
    between.rename = [&](int d, const char* from, const char* to, unsigned flags) {
        if (++renames == 2) {
            reader = std::thread([&] {
                drill_saw = drill::check_bank(dir);
                banktool::Bank bank;
                std::string error;
                tools_saw = banktool::read_bank(dir, bank, error) ? banktool::ind_bytes(bank) : error;
            });
            // Time enough for the reader to open both files, were it not made to wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return banktool::Syscalls::real().rename(d, from, to, flags);
    };
    std::string error;
    ASSERT_TRUE(banktool::write_bank(dir, shipped(), error, between)) << error;
    ASSERT_EQ(renames, 2);
    reader.join();
    EXPECT_EQ(drill_saw, std::vector<std::string>{});
    EXPECT_EQ(tools_saw, banktool::ind_bytes(shipped()));
    EXPECT_EQ(banktest::run({"check", dir}).out, "");
}

// Anyone who can read a bank's folder can take its lock: held by another program, exclusive or
// shared, it holds no command for long; each says that it waits, and goes on.
TEST(BankFiles, ALockHeldByAnotherHoldsNoCommand) {
    const std::string sources = fixture::temp_dir();
    std::vector<std::string> build = {"build"};
    for (const auto& f : banktest::shipped_sources()) {
        write_text(sources + "/" + f.name, f.bytes);
        build.push_back(sources + "/" + f.name);
    }
    for (const int held : {LOCK_EX, LOCK_SH}) {
        const std::string dir = shipped_dir();
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(fd, held), 0);
        std::vector<std::string> build_here = build;
        build_here.insert(build_here.end(), {"-o", dir});
        for (const auto& args :
             {std::vector<std::string>{"check", dir}, std::vector<std::string>{"dump", dir}, build_here}) {
            SCOPED_TRACE((held == LOCK_EX ? "exclusive, " : "shared, ") + args.front());
            const banktest::Ran r = banktest::run_program(LURMETA_BANK_BIN, args, "/dev/null");
            EXPECT_EQ(r.code, 0) << r.err;
            const bool waits = held == LOCK_EX || args.front() == "build";
            EXPECT_EQ(
                r.err.find(dir + ": waiting for the bank's lock, which another program holds\n") != std::string::npos,
                waits)
                << r.err;
            EXPECT_EQ(r.err.find("going on without it") != std::string::npos, waits) << r.err;
        }
        EXPECT_EQ(banktest::run({"check", dir}).out, "") << "the bank stays whole";
        ::close(fd);
    }
}

// A build stopped by a signal that ends it, or by the file-size limit, leaves the old bank whole
// and no temporary file. Each build runs in a child process, stopped in the middle of its first
// write.
TEST(BankFiles, ABuildStoppedOnTheWayLeavesNoTemporaryFile) {
    const struct {
        const char* name;
        int signal;  // raised in the first write; 0: the file-size limit stops the write
    } cases[] = {
        {"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"the file-size limit", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fixture::temp_dir();
        old_bank().write(dir);
        const std::string ind = banktest::read_file(dir + "/xr.ind");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            banktool::Syscalls stopped = banktool::Syscalls::real();
            if (c.signal) {
                stopped.write = [&](int fd, const void* bytes, std::size_t size) {
                    const long n = banktool::Syscalls::real().write(fd, bytes, size / 2);
                    std::raise(c.signal);
                    return n;
                };
            } else {
                const rlimit small{4096, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &small);
            }
            std::string error;
            const bool built = banktool::write_bank(dir, shipped(), error, stopped);
            _exit(built ? 0 : error.find("File too large") != std::string::npos ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signal)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        EXPECT_EQ(banktest::listing(dir), (std::vector<std::string>{"xr.dat", "xr.ind"}));
        EXPECT_EQ(banktest::read_file(dir + "/xr.ind"), ind) << "the old bank whole";
    }
}

// A rebuild keeps the mode and group of the files it replaces (and their owner, built by root).
TEST(BankFiles, ARebuildKeepsTheModeAndGroupOfTheFilesItReplaces) {
    const std::string dir = shipped_dir();
    ASSERT_EQ(chmod((dir + "/xr.dat").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir + "/xr.ind").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        for (const char* f : {"/xr.dat", "/xr.ind"}) ASSERT_EQ(chown((dir + f).c_str(), 1, 1), 0);  // daemon:daemon
    }
    std::string error;
    ASSERT_TRUE(banktool::write_bank(dir, shipped(), error)) << error;
    const struct {
        const char* name;
        mode_t mode;
    } files[] = {{"/xr.dat", 0600}, {"/xr.ind", 0640}};
    for (const auto& f : files) {
        struct stat st {};
        ASSERT_EQ(stat((dir + f.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name;
        if (root) {
            EXPECT_EQ(std::make_pair(st.st_uid, st.st_gid), std::make_pair(uid_t{1}, gid_t{1})) << f.name;
        }
    }
    EXPECT_EQ(banktest::read_file(dir + "/xr.ind"), banktool::ind_bytes(shipped()));
}

// Links placed at the names that the files used to be written under beside the bank: never
// followed, never touched.
TEST(BankFiles, BuildFollowsNoLinkPlacedBesideTheBank) {
    const std::string dir = fixture::temp_dir();
    std::vector<std::string> args = {"build"};
    for (const auto& f : banktest::shipped_sources()) {
        write_text(dir + "/" + f.name, f.bytes);
        args.push_back(dir + "/" + f.name);
    }
    const std::string bank = dir + "/bank";
    fs::create_directory(bank);
    write_text(dir + "/notes", "notes\n");
    fs::create_symlink(dir + "/notes", bank + "/xr.dat.new");
    fs::create_symlink(dir + "/notes", bank + "/xr.ind.new");
    args.insert(args.end(), {"-o", bank});

    const banktest::Ran r = banktest::run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(banktest::read_file(dir + "/notes"), "notes\n");
    EXPECT_EQ(banktest::listing(bank), (std::vector<std::string>{"xr.dat", "xr.dat.new", "xr.ind", "xr.ind.new"}));
    EXPECT_EQ(banktest::read_file(bank + "/xr.dat"), banktool::dat_bytes(shipped()));
}

// What stands where the bank goes and cannot be replaced by it: refused before anything is
// written, and named as the user named it.
TEST(BankFiles, BuildRefusesToReplaceWhatIsNotAFile) {
    const struct {
        const char* name;
        std::function<void(const std::string& dir)> make;
        std::string out;  // the -o argument, under the test's directory
        std::string says;
    } cases[] = {
        {"xr.dat is a directory", [](const std::string& d) { fs::create_directories(d + "/bank/xr.dat"); }, "bank",
         "bank/xr.dat: is a directory; it is not replaced"},
        {"xr.ind is a FIFO",
         [](const std::string& d) {
             fs::create_directory(d + "/bank");
             mkfifo((d + "/bank/xr.ind").c_str(), 0644);
         },
         "bank", "bank/xr.ind: is not a regular file; it is not replaced"},
        {"-o names a file", [](const std::string& d) { write_text(d + "/bank", "a file\n"); }, "bank",
         "bank: is not a directory"},
        {"-o names a place inside a file", [](const std::string& d) { write_text(d + "/bank", "a file\n"); },
         "bank/inner", "bank/inner: is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fixture::temp_dir();
        std::vector<std::string> args = {"build"};
        for (const auto& f : banktest::shipped_sources()) {
            write_text(dir + "/" + f.name, f.bytes);
            args.push_back(dir + "/" + f.name);
        }
        c.make(dir);
        const std::vector<std::string> was = banktest::listing(dir);
        const std::vector<std::string> bank_was =
            fs::is_directory(dir + "/bank") ? banktest::listing(dir + "/bank") : std::vector<std::string>{};
        args.insert(args.end(), {"-o", dir + "/" + c.out});
        const banktest::Ran r = banktest::run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "lurmeta-bank: " + dir + "/" + c.says + "\n");
        EXPECT_EQ(banktest::listing(dir), was);
        if (fs::is_directory(dir + "/bank")) {
            EXPECT_EQ(banktest::listing(dir + "/bank"), bank_was);
        }
    }
}

}  // namespace
