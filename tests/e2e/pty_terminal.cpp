// The pseudo-terminal harness: a session leader standing in for the shell, the program under it,
// and libvterm fed with every byte the program writes.
#include "tests/e2e/pty_terminal.h"

#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "console/codepage.h"

namespace e2e {
namespace {

// What the session leader tells this process, one record per event.
enum Report : int32_t { kForkTime = 1, kProgramPid = 2, kWaitStatus = 3 };
struct ReportRecord {
    int32_t kind;
    int64_t value;
};

void check(bool ok, const char* what) {
    if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

// This process's own descriptors: not inherited by the program.
void close_on_exec(int fd) { check(fcntl(fd, F_SETFD, FD_CLOEXEC) == 0, "fcntl"); }
void nonblocking(int fd) { check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl"); }

// A child that cannot go on says why on its standard error and ends with the shell's code for a
// program that could not be started.
[[noreturn]] void child_fails(const char* what) {
    const char* reason = strerror(errno);
    [[maybe_unused]] auto a = write(STDERR_FILENO, what, strlen(what));
    [[maybe_unused]] auto b = write(STDERR_FILENO, ": ", 2);
    [[maybe_unused]] auto c = write(STDERR_FILENO, reason, strlen(reason));
    _exit(127);
}

void send_report(int fd, int32_t kind, int64_t value) {
    ReportRecord r{kind, value};
    [[maybe_unused]] auto n = write(fd, &r, sizeof r);  // smaller than PIPE_BUF: one piece
}

struct Launch {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* dir;
    int slave, errors;  // errors: the write end of the standard-error pipe, or -1
    const Options* options;
};

// The program: its own process group in the foreground of the terminal, the default action for
// every signal (the leader ignores SIGHUP, and a test runner may have ignored others), the
// terminal on its standard streams.
[[noreturn]] void run_program(const Launch& l) {
    sigset_t none, ttou;
    sigemptyset(&none);
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &ttou, nullptr);  // a background group may not take the terminal
    if (tcsetpgrp(l.slave, getpid()) != 0) child_fails("tcsetpgrp");
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action leaves no core file behind
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(l.slave, STDIN_FILENO) < 0 || dup2(l.slave, STDOUT_FILENO) < 0) child_fails("dup2");
    if (dup2(l.errors >= 0 ? l.errors : l.slave, STDERR_FILENO) < 0) child_fails("dup2");
    if (l.options->run_as) {
        auto [uid, gid] = *l.options->run_as;
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
            child_fails("switching user");
    }
    if (chdir(l.dir) != 0) child_fails(l.dir);
    execve(l.program, l.argv, l.envp);
    child_fails(l.program);
}

// The session leader: takes the terminal as its controlling terminal, starts the program and
// reports each change of its state until it ends. It ignores SIGHUP so that it outlives a
// hang-up and can still report how the program ended.
[[noreturn]] void run_leader(const Launch& l, int master, int reports) {
    close(master);
    if (setsid() < 0 || ioctl(l.slave, TIOCSCTTY, 0) != 0) child_fails("taking the terminal");
    signal(SIGHUP, SIG_IGN);
    // The program's start, on the clock this process reads too (steady_clock is CLOCK_MONOTONIC).
    send_report(reports, kForkTime, Clock::now().time_since_epoch().count());
    pid_t program = fork();
    if (program < 0) child_fails("fork");
    if (program == 0) run_program(l);
    if (l.errors >= 0) close(l.errors);
    close(l.slave);
    send_report(reports, kProgramPid, program);
    for (;;) {
        int status = 0;
        if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) continue;
            _exit(1);
        }
        send_report(reports, kWaitStatus, status);
        if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int remaining_ms(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// How many of the bytes end with whole UTF-8 characters: all of them, or up to the lead byte of a
// character whose last bytes have not come yet.
std::size_t whole_characters(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if (b < 0x80) break;     // ASCII: what came before it is whole too
        if (b < 0xC0) continue;  // a continuation byte: its lead comes before it
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

}  // namespace

std::string Ending::describe() const {
    if (signalled) return std::string("ended by signal ") + std::to_string(value) + " (" + strsignal(value) + ")";
    return "exit code " + std::to_string(value);
}

std::ostream& operator<<(std::ostream& out, const Ending& e) { return out << e.describe(); }

std::string Colour::describe() const {
    char hex[8];
    switch (kind) {
        case kDefault: return "default";
        case kIndexed: return "index " + std::to_string(index);
        case kRgb: std::snprintf(hex, sizeof hex, "#%02X%02X%02X", r, g, b); return hex;
    }
    return "?";
}

PtyTerminal::PtyTerminal(const std::string& program, const Options& o)
    : cols_(o.cols),
      rows_(o.rows),
      kitty_keyboard_(o.kitty_keyboard),
      obeys_resize_(o.obeys_resize),
      synchronized_output_(o.synchronized_output) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    check(openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0, "openpty");
    close_on_exec(master_);
    close_on_exec(slave_);
    nonblocking(master_);
    check(tcgetattr(slave_, &before_) == 0, "tcgetattr");
    check(write(master_, o.typed_ahead.data(), o.typed_ahead.size()) == static_cast<ssize_t>(o.typed_ahead.size()),
          "typing ahead");

    int errors[2] = {-1, -1}, reports[2] = {-1, -1};
    if (o.stderr_to_pipe) check(pipe2(errors, O_CLOEXEC) == 0, "pipe");
    check(pipe2(reports, O_CLOEXEC) == 0, "pipe");

    // Everything the children need is made before the fork.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    const char* home = std::getenv("HOME");
    std::vector<std::string> env;
    if (o.inherit_environment) {
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::erase_if(env, [](const std::string& e) { return e.starts_with("TERM=") || e.starts_with("COLORTERM="); });
        env.push_back("TERM=xterm-256color");
    } else {
        env = {
            "PATH=/usr/bin:/bin",
            std::string("HOME=") + (home ? home : "/"),
            "LANG=C.UTF-8",
            "TERM=xterm-256color",
            "SDL_AUDIODRIVER=disk",  // no sound device is touched; the samples go to a file
            "SDL_DISKAUDIOFILE=" + o.audio_file,
            // Paced like a sound card, a little slower than the sound: 12 ms a buffer of 11.6 ms.
            "SDL_DISKAUDIODELAY=12",
        };
    }
    if (o.truecolor) env.push_back("COLORTERM=truecolor");
    env.push_back(o.state_home.empty() ? "LURMETA_RECORD=0" : "XDG_STATE_HOME=" + o.state_home);
    for (const auto& [name, value] : o.env) {
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
        if (value) env.push_back(name + "=" + *value);
    }
    auto argv_p = pointers(argv), env_p = pointers(env);
    Launch launch{argv[0].c_str(), argv_p.data(), env_p.data(), o.dir.c_str(), slave_, errors[1], &o};

    started_ = Clock::now();
    leader_ = fork();
    check(leader_ >= 0, "fork");
    if (leader_ == 0) {
        // The child keeps its own copy of the write ends; the read ends are close-on-exec.
        for (int fd : {errors[0], reports[0]})
            if (fd >= 0) close(fd);
        run_leader(launch, master_, reports[1]);
    }
    if (errors[1] >= 0) close(errors[1]);
    if (o.stderr_reader_gone && errors[0] >= 0) {
        close(errors[0]);
        errors[0] = -1;
    }
    close(reports[1]);
    errors_fd_ = errors[0];
    reports_fd_ = reports[0];
    if (errors_fd_ >= 0) nonblocking(errors_fd_);
    nonblocking(reports_fd_);

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_, [](const char* s, size_t len, void* self) { static_cast<PtyTerminal*>(self)->replies_.append(s, len); },
        this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks kCallbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = &PtyTerminal::on_termprop;  // cursor visibility and shape
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);  // before the first write, or libvterm 0.1.4 crashes
}

PtyTerminal::~PtyTerminal() {
    if (!leader_reaped_) {
        auto deadline = Clock::now() + std::chrono::seconds(2);
        while (program_ < 0 && reports_fd_ >= 0 && Clock::now() < deadline) pump(50);
        if (!ending_ && program_ > 0) kill(program_, SIGKILL);
        if (program_ < 0) kill(leader_, SIGKILL);
        int status;
        while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {}
    }
    for (int fd : {master_, slave_, errors_fd_, reports_fd_})
        if (fd >= 0) close(fd);
    vterm_free(vt_);
}

int PtyTerminal::on_termprop(VTermProp prop, VTermValue* val, void* self) {
    auto* t = static_cast<PtyTerminal*>(self);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) t->cursor_shape_ = val->number;
    return 1;
}

void PtyTerminal::feed(const char* bytes, std::size_t n) {
    constexpr std::string_view kKittyQuery = "\x1b[?u", kSyncQuery = "\x1b[?2026$p";
    std::size_t from = output_.size() >= kSyncQuery.size() ? output_.size() - kSyncQuery.size() + 1 : 0;
    arrivals_.emplace_back(output_.size(), Clock::now());
    output_.append(bytes, n);
    // The answers come before libvterm's own to the same queries and to the DA1 that follows them.
    if (kitty_keyboard_ && output_.find(kKittyQuery, from) != std::string::npos) replies_ += "\x1b[?0u";
    if (synchronized_output_ && output_.find(kSyncQuery, from) != std::string::npos) replies_ += "\x1b[?2026;2$y";
    // libvterm (0.3) takes a character whose bytes come in two writes for a broken one where it
    // continues a run of text, so the bytes of a character that a read cut short are held back
    // until the rest of it comes.
    unfinished_.append(bytes, n);
    const std::size_t whole = whole_characters(unfinished_);
    vterm_input_write(vt_, unfinished_.data(), whole);
    unfinished_.erase(0, whole);
    if (obeys_resize_) obey_resize();
}

void PtyTerminal::obey_resize() {
    constexpr std::string_view kStart = "\x1b[8;";
    for (;;) {
        std::size_t at = output_.find(kStart, resize_scan_);
        if (at == std::string::npos) {
            resize_scan_ = output_.size() >= kStart.size() ? output_.size() - kStart.size() + 1 : 0;
            return;
        }
        int rows = 0, cols = 0;
        char end = 0;
        std::size_t stop = output_.find('t', at);
        if (stop == std::string::npos) {
            resize_scan_ = at;  // not all of it has arrived
            return;
        }
        resize_scan_ = at + 1;
        if (std::sscanf(output_.substr(at + kStart.size(), stop + 1 - at - kStart.size()).c_str(), "%d;%d%c", &rows,
                        &cols, &end) == 3 &&
            end == 't' && rows > 0 && cols > 0)
            resize(cols, rows);
    }
}

void PtyTerminal::on_report(int kind, int64_t value) {
    if (kind == kForkTime) started_ = Clock::time_point(Clock::duration(value));
    if (kind == kProgramPid) program_ = static_cast<pid_t>(value);
    if (kind != kWaitStatus) return;
    const int status = static_cast<int>(value);
    if (WIFSTOPPED(status)) stop_signal_ = WSTOPSIG(status);
    if (WIFCONTINUED(status)) stop_signal_ = 0;
    if (WIFEXITED(status)) ending_ = Ending::code(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) ending_ = Ending::by_signal(WTERMSIG(status));
}

void PtyTerminal::pump(int timeout_ms) {
    pollfd fds[3];
    int n = 0;
    for (int fd : {master_, errors_fd_, reports_fd_})
        if (fd >= 0 && (fd != master_ || reading_)) fds[n++] = {fd, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
    char buf[8192];
    for (int k = 0; k < n; ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t got = read(fds[k].fd, buf, sizeof buf);
        if (fds[k].fd == master_) {
            if (got > 0) feed(buf, static_cast<std::size_t>(got));
        } else if (fds[k].fd == errors_fd_) {
            if (got > 0) errors_.append(buf, static_cast<std::size_t>(got));
            if (got == 0) {
                close(errors_fd_);
                errors_fd_ = -1;
            }
        } else {
            if (got > 0) report_buf_.append(buf, static_cast<std::size_t>(got));
            while (report_buf_.size() >= sizeof(ReportRecord)) {
                ReportRecord r;
                std::memcpy(&r, report_buf_.data(), sizeof r);
                report_buf_.erase(0, sizeof r);
                on_report(r.kind, r.value);
            }
            if (got == 0) {
                close(reports_fd_);
                reports_fd_ = -1;
            }
        }
    }
    // libvterm's answers to the program's queries go back as a terminal's would.
    if (!replies_.empty() && master_ >= 0) {
        ssize_t sent = write(master_, replies_.data(), replies_.size());
        if (sent > 0) replies_.erase(0, static_cast<std::size_t>(sent));
    }
}

void PtyTerminal::finish() {
    if (leader_reaped_) return;
    reading_ = true;  // the end is read whatever the test did before
    int status;
    while (waitpid(leader_, &status, 0) < 0 && errno == EINTR) {}
    leader_reaped_ = true;
    if (slave_ >= 0) {
        tcgetattr(slave_, &after_);
        // With the last slave descriptor closed, the master reads the rest and then EIO: all the
        // program wrote is read, however late the kernel passes it on.
        close(slave_);
        slave_ = -1;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs);
    while ((master_ >= 0 || errors_fd_ >= 0 || reports_fd_ >= 0) && Clock::now() < deadline) {
        if (master_ >= 0) {
            char buf[8192];
            ssize_t got = read(master_, buf, sizeof buf);
            if (got > 0) {
                feed(buf, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                close(master_);  // EIO: nothing more
                master_ = -1;
            }
        }
        pump(20);
    }
}

void PtyTerminal::type(std::string_view bytes) {
    std::size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        else
            pump(10);
    }
}

::testing::AssertionResult PtyTerminal::wait_for(const std::string& what, const std::function<bool()>& cond,
                                                 int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (cond()) return ::testing::AssertionSuccess();
        if (ending_) {
            finish();
            if (cond()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the program ended before " << what << "\n" << dump();
        }
        if (master_ < 0 || Clock::now() >= deadline) break;
        pump(std::min(remaining_ms(deadline), 100));
    }
    return ::testing::AssertionFailure() << "no " << what << " within " << timeout_ms << " ms\n" << dump();
}

::testing::AssertionResult PtyTerminal::wait_exit(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ending_ && reports_fd_ >= 0 && Clock::now() < deadline) pump(std::min(remaining_ms(deadline), 100));
    if (!ending_)
        return ::testing::AssertionFailure() << "the program did not end within " << timeout_ms << " ms\n" << dump();
    finish();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PtyTerminal::wait_stopped(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stop_signal_ && !ending_ && Clock::now() < deadline) pump(std::min(remaining_ms(deadline), 100));
    if (stop_signal_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not stop within " << timeout_ms << " ms\n" << dump();
}

void PtyTerminal::signal(int sig) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs);
    while (program_ < 0 && reports_fd_ >= 0 && Clock::now() < deadline) pump(20);
    if (program_ > 0 && !ending_) kill(program_, sig);
}

pid_t PtyTerminal::pid() {
    auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs);
    while (program_ < 0 && reports_fd_ >= 0 && Clock::now() < deadline) pump(20);
    return program_;
}

std::size_t PtyTerminal::wait_for_output(std::string_view bytes, std::size_t from, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::size_t at = output_.find(bytes, from);
        if (at != std::string::npos) return at + bytes.size();
        // Only the tail that the next read can complete needs looking at again.
        if (output_.size() > from + bytes.size()) from = output_.size() - bytes.size();
        if (ending_) finish();
        if (ending_ && output_.find(bytes, from) == std::string::npos) return std::string::npos;
        if (master_ < 0 || Clock::now() >= deadline) return std::string::npos;
        pump(std::min(remaining_ms(deadline), 100));
    }
}

std::size_t PtyTerminal::settle(int quiet_ms) {
    std::size_t before = output_.size();
    for (std::size_t seen = output_.size();; seen = output_.size()) {
        auto quiet_until = Clock::now() + std::chrono::milliseconds(quiet_ms);
        while (output_.size() == seen && master_ >= 0 && !ending_ && Clock::now() < quiet_until)
            pump(std::max(1, remaining_ms(quiet_until)));
        if (output_.size() == seen) return output_.size() - before;
    }
}

void PtyTerminal::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyTerminal::hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

bool PtyTerminal::output_full() const {
    pollfd p{slave_, POLLOUT, 0};
    return slave_ >= 0 && poll(&p, 1, 0) == 0;
}

::testing::AssertionResult PtyTerminal::wait_input_read(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // What is written to the master reaches the slave's input queue a moment later (the kernel
    // moves it in a worker of its own, later still on a loaded machine): an empty queue right
    // after the write may mean the bytes have not arrived yet. They are given up to 100 ms to
    // show up; a program that read them at once meanwhile only costs that wait.
    for (auto arrival = Clock::now() + std::chrono::milliseconds(100); Clock::now() < arrival;) {
        int waiting = 0;
        if (slave_ < 0 || ioctl(slave_, FIONREAD, &waiting) != 0 || waiting > 0) break;
        pump(2);
    }
    for (;;) {
        int waiting = 0;
        if (slave_ < 0 || ioctl(slave_, FIONREAD, &waiting) != 0 || waiting == 0) return ::testing::AssertionSuccess();
        if (ending_ || Clock::now() >= deadline)
            return ::testing::AssertionFailure() << waiting << " bytes of input not read\n" << dump();
        pump(10);
    }
}

namespace {

// Whether the process is blocked reading standard input, or polling it, with no time limit, as
// /proc/PID/syscall shows the call it is blocked in: its number, then its arguments in hex.
bool blocked_on_input(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd, second, third;
    if (!(in >> number >> fd >> second >> third)) return false;  // "running", or gone
    if (number == SYS_read) return std::stoul(fd, nullptr, 16) == STDIN_FILENO;
    return number == SYS_ppoll && std::stoul(third, nullptr, 16) == 0;  // no timespec: no limit
}

}  // namespace

::testing::AssertionResult PtyTerminal::wait_key_wait(int timeout_ms) {
    if (auto read = wait_input_read(timeout_ms); !read) return read;
    const pid_t program = pid();
    return wait_for(
        "a key wait with no key typed ahead",
        [&] {
            int waiting = 0;
            return slave_ >= 0 && ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0 && blocked_on_input(program);
        },
        timeout_ms);
}

void PtyTerminal::forget_screen() {
    const char clear[] = "\x1b[2J";  // in the colours the program left
    vterm_input_write(vt_, clear, sizeof clear - 1);
}

namespace {
VTermScreenCell cell_at(VTermScreen* screen, int col, int row) {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
}

Colour colour_of(const VTermColor& c, bool is_default) {
    if (is_default) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::indexed(c.indexed.idx);
    return Colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}
}  // namespace

char32_t PtyTerminal::glyph(int col, int row) const {
    char32_t ch = cell_at(screen_, col, row).chars[0];
    return ch ? ch : U' ';
}

Colour PtyTerminal::fg(int col, int row) const {
    VTermScreenCell c = cell_at(screen_, col, row);
    return colour_of(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
}

Colour PtyTerminal::bg(int col, int row) const {
    VTermScreenCell c = cell_at(screen_, col, row);
    return colour_of(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
}

bool PtyTerminal::blink(int col, int row) const { return cell_at(screen_, col, row).attrs.blink; }

std::pair<int, int> PtyTerminal::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

std::string PtyTerminal::text(int row, int col, int len, int step) const {
    std::string out;
    int end = len > 0 ? std::min(cols_ + 1, col + len * step) : cols_ + 1;
    for (int c = col; c < end; c += step) console::append_utf8(out, glyph(c, row));
    return out;
}

bool PtyTerminal::shows(std::string_view utf8) const {
    for (int row = 1; row <= rows_; ++row)
        if (text(row).find(utf8) != std::string::npos) return true;
    return false;
}

std::string PtyTerminal::dump() const {
    std::ostringstream out;
    auto [col, row] = cursor();
    out << "screen " << cols_ << "x" << rows_ << ", cursor " << col << "," << row
        << (cursor_visible_ ? " (shown)" : " (hidden)") << ", "
        << (ending_        ? ending_->describe()
            : stop_signal_ ? "stopped"
                           : "running")
        << ", " << output_.size() << " bytes received\n";
    for (int r = 1; r <= rows_; ++r) out << "|" << text(r) << "|\n";
    if (!errors_.empty()) out << "standard error:\n" << errors_;
    return out.str();
}

Clock::time_point PtyTerminal::arrival(std::size_t offset) const {
    Clock::time_point at = started_;
    for (auto [first, time] : arrivals_) {
        if (first > offset) break;
        at = time;
    }
    return at;
}

void PtyTerminal::set_termios(const termios& settings) {
    if (slave_ >= 0 && tcsetattr(slave_, TCSANOW, &settings) == 0) tcgetattr(slave_, &before_);
}

termios PtyTerminal::termios_now() const {
    termios t{};
    if (slave_ < 0) return after_;
    tcgetattr(slave_, &t);
    return t;
}

::testing::AssertionResult PtyTerminal::nothing_left() const {
    if (!ending_ || !leader_reaped_) return ::testing::AssertionFailure() << "the program is not reaped";
    if (kill(-program_, 0) == 0 || errno != ESRCH)
        return ::testing::AssertionFailure() << "processes are left in group " << program_;
    if (kill(-leader_, 0) == 0 || errno != ESRCH)
        return ::testing::AssertionFailure() << "processes are left in group " << leader_;
    return ::testing::AssertionSuccess();
}

std::string termios_differences(const termios& want, const termios& got) {
    std::ostringstream out;
    auto field = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b) out << name << " " << std::hex << a << " became " << b << std::dec << "; ";
    };
    field("c_iflag", want.c_iflag, got.c_iflag);
    field("c_oflag", want.c_oflag, got.c_oflag);
    field("c_cflag", want.c_cflag, got.c_cflag);
    field("c_lflag", want.c_lflag, got.c_lflag);
    for (int k = 0; k < NCCS; ++k)
        if (want.c_cc[k] != got.c_cc[k])
            out << "c_cc[" << k << "] " << int(want.c_cc[k]) << " became " << int(got.c_cc[k]) << "; ";
    return out.str();
}

std::vector<std::string> modes_left_set(std::string_view bytes) {
    struct Mode {
        const char* name;
        std::string_view set, reset;
    };
    static constexpr Mode kModes[] = {
        {"autowrap", "\x1b[?7l", "\x1b[?7h"},
        {"cursor visibility", "\x1b[?25l", "\x1b[?25h"},
        {"cursor shape", "\x1b[3 q", "\x1b[0 q"},
        {"bidirectional mode", "\x1b[8l", "\x1b[8h"},
        {"bidirectional direction", "\x1b[1 k", "\x1b[0 k"},
        {"synchronized output", "\x1b[?2026h", "\x1b[?2026l"},
        {"Alt as Esc", "\x1b[?1036h", "\x1b[?1036l"},
        {"keyboard protocol", "\x1b[>13u", "\x1b[<u"},
    };
    std::vector<std::string> left;
    for (const Mode& m : kModes) {
        auto set = bytes.rfind(m.set), reset = bytes.rfind(m.reset);
        bool needed = m.set != "\x1b[>13u" || set != std::string_view::npos;  // pushed only if answered
        if (needed && (reset == std::string_view::npos || (set != std::string_view::npos && set > reset)))
            left.push_back(std::string(m.name) + " is not restored at the end");
    }
    // The last SGR sent must be the plain reset.
    std::string_view last_sgr;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && bytes[end] == 'm') last_sgr = bytes.substr(at, end + 1 - at);
    }
    if (last_sgr != "\x1b[0m") left.push_back("the colours are not reset at the end");
    return left;
}

PlainRun run_plain(const std::string& program, const std::vector<std::string>& args, const std::string& stdin_path,
                   const std::string& stdout_path) {
    int out[2], err[2];
    check(pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto argv_p = pointers(argv);
    pid_t pid = fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        int in = open(stdin_path.c_str(), O_RDONLY | O_NOCTTY);
        int to = stdout_path.empty() ? out[1] : open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || to < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(to, STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0)
            child_fails("redirecting");
        // No display either: without a terminal but with a display the program opens a window.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(program.c_str(), argv_p.data());
        child_fails(program.c_str());
    }
    close(out[1]);
    close(err[1]);
    PlainRun run;
    if (!process::read_until_closed(out[0], err[0], PtyTerminal::kDefaultTimeoutMs, run.out, run.err))
        kill(pid, SIGKILL);  // a hang: given up
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.ending = WIFSIGNALED(status) ? Ending::by_signal(WTERMSIG(status)) : Ending::code(WEXITSTATUS(status));
    return run;
}

}  // namespace e2e
