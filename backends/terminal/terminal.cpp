// The terminal backend. Signal handlers only set flags and wake the main loop (through a pipe, or
// by cutting a key read short); everything else happens at the program's waits. The one exception
// is a fault (or abort): the program cannot go on from there, so that handler gives the terminal
// back itself, from a restoration prepared beforehand, and the program then dies of the signal.
#include "backends/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/clock.h"
#include "backends/sdl_audio/speaker.h"
#include "backends/terminal/terminfo.h"

namespace terminal {

using namespace console;
namespace {

volatile std::sig_atomic_t g_exit_signal = 0;  // a signal that ends the program, at its next wait
volatile std::sig_atomic_t g_stop = 0;         // SIGTSTP: give the terminal back and stop
volatile std::sig_atomic_t g_continued = 0;    // SIGCONT: take the terminal again
volatile std::sig_atomic_t g_resized = 0;      // SIGWINCH
int g_wake[2] = {-1, -1};                      // written by the handlers to end a poll at once

constexpr int64_t kPollUs = 100'000;       // while the terminal is too small, its size is read this often
constexpr int64_t kAskWaitUs = 500'000;    // how long a terminal asked to grow has before the notice shows
constexpr int64_t kExitGraceUs = 500'000;  // at exit, the terminal's time to take the last bytes
constexpr int64_t kWriteCutUs = 100'000;   // a write to standard output that blocks is cut short this often

// The signal of the timers that cut a write or a key read short; its handler does nothing else.
int quiet_signal() { return SIGRTMIN; }
void on_quiet_signal(int) {}

// A key wait without a time limit sleeps in a read of the terminal, the cheapest wait there is. A
// signal that comes just before that read begins cannot cut it short, so a handler that finds the
// program at such a read starts a timer that interrupts the program's thread every millisecond
// until the read has returned.
volatile std::sig_atomic_t g_reading = 0;  // the program is at, or in, a key read
volatile std::sig_atomic_t g_nudging = 0;  // the nudge's timer is running
timer_t g_nudge{};
constexpr itimerspec kNudgeEvery{{0, 1'000'000}, {0, 1'000'000}};

// Empties the pipe the handlers write to once its bytes have ended a wait.
void drain_wake() {
    char drain[64];
    while (read(g_wake[0], drain, sizeof drain) > 0) {}
}
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid  // the C library's headers do not all name it
#endif

// The signals the program handles, and how. Ending signals end it through the one way out
// (restored, then raised again with the default action); faults restore in the handler.
enum class Kind { kBreak, kStop, kContinue, kResize, kEnding, kFault };
struct Handled {
    int sig;
    Kind kind;
};
constexpr Handled kHandled[] = {
    {SIGINT, Kind::kBreak},   {SIGTSTP, Kind::kStop},     {SIGCONT, Kind::kContinue}, {SIGWINCH, Kind::kResize},
    {SIGTERM, Kind::kEnding}, {SIGHUP, Kind::kEnding},    {SIGQUIT, Kind::kEnding},   {SIGPIPE, Kind::kEnding},
    {SIGUSR1, Kind::kEnding}, {SIGUSR2, Kind::kEnding},   {SIGALRM, Kind::kEnding},   {SIGXCPU, Kind::kEnding},
    {SIGXFSZ, Kind::kEnding}, {SIGVTALRM, Kind::kEnding}, {SIGPROF, Kind::kEnding},   {SIGABRT, Kind::kFault},
    {SIGSEGV, Kind::kFault},  {SIGBUS, Kind::kFault},     {SIGSYS, Kind::kFault},     {SIGILL, Kind::kFault},
    {SIGFPE, Kind::kFault},   {SIGTRAP, Kind::kFault},
};
struct sigaction g_previous[NSIG];  // what each handled signal did before: put back at the end

const Handled& handled(int sig) {
    return *std::find_if(std::begin(kHandled), std::end(kHandled), [&](const Handled& h) { return h.sig == sig; });
}

void on_signal(int sig) {
    int saved_errno = errno;
    switch (handled(sig).kind) {
        case Kind::kBreak: g_break = 1; break;
        case Kind::kStop: g_stop = 1; break;
        case Kind::kContinue: g_continued = 1; break;
        case Kind::kResize: g_resized = 1; break;
        case Kind::kEnding:
        case Kind::kFault: g_exit_signal = sig; break;
    }
    char byte = 0;
    [[maybe_unused]] auto n = write(g_wake[1], &byte, 1);
    if (g_reading && !g_nudging) {
        g_nudging = 1;
        timer_settime(g_nudge, 0, &kNudgeEvery, nullptr);
    }
    errno = saved_errno;
}

// What a fault's handler sends and sets: prepared in one of two slots while the other one stands,
// so that a handler never reads a half-made one.
struct Restoration {
    termios settings{};
    char bytes[256]{};
    std::size_t size = 0;
    bool active = false;  // the terminal is taken: there is something to give back
};
Restoration g_restoration[2];
volatile std::sig_atomic_t g_slot = 0;
int g_out = STDOUT_FILENO;  // the descriptor the terminal is written through
int g_stdout_flags = -1;    // standard output's flags while they are changed for the exit

void on_fault(int sig) {
    const Restoration& r = g_restoration[g_slot];
    if (r.active) {
        // Never blocking, not even through standard output, whose flags are put back at once.
        bool shared = g_out == STDOUT_FILENO;
        int flags = g_stdout_flags >= 0 ? g_stdout_flags : shared ? fcntl(g_out, F_GETFL) : -1;
        if (shared && flags >= 0) fcntl(g_out, F_SETFL, flags | O_NONBLOCK);
        if (write(g_out, r.bytes, r.size) != static_cast<ssize_t>(r.size)) {
            tcflush(g_out, TCOFLUSH);  // the terminal does not read: what it has not taken goes
            [[maybe_unused]] auto n = write(g_out, r.bytes, r.size);
        }
        if (shared && flags >= 0) fcntl(g_out, F_SETFL, flags);
        tcsetattr(STDIN_FILENO, TCSANOW, &r.settings);
    } else if (g_stdout_flags >= 0) {
        fcntl(STDOUT_FILENO, F_SETFL, g_stdout_flags);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// A stack for the fault handler, so that it runs even when the program's stack overflowed.
alignas(16) char g_fault_stack[64 * 1024];

// No handler asks for an interrupted call to be restarted: a signal cuts a blocked write short.
void install_handler(const Handled& h, struct sigaction* previous) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = h.kind == Kind::kFault ? on_fault : on_signal;
    if (h.kind == Kind::kFault) sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(h.sig, &sa, previous);
}

// The modes the program sets, in order: Alt as Esc + key, autowrap off, the PC underline cursor,
// and the terminal's own bidirectional reordering off (at the home position, as VTE applies it
// per paragraph), then the queries for the keyboard protocol and for synchronized output (DECRQM
// 2026), which DA1 follows, as every terminal answers it; no answer is ever waited for.
constexpr char kEnterModes[] = "\x1b[?1036h\x1b[?7l\x1b[3 q\x1b[H\x1b[8l\x1b[1 k";
constexpr char kQueries[] = "\x1b[?u\x1b[?2026$p\x1b[c";
// The kitty keyboard protocol's flags asked for: unambiguous Esc (1), the base layout's key
// beside the key itself (4), and every key in that form (8), so that a letter key typed on a
// Hebrew layout still says which Latin letter it stands on.
constexpr char kKittyPush[] = "\x1b[>13u";
// CAN: ends an escape sequence that dropped output may have cut short, and shows nothing.
constexpr char kCancel = '\x18';

// The program moves the cursor all over the screen: a terminal that cannot is refused. TERM unset
// or empty is refused too, as it says nothing of what the terminal can do. A TERM that terminfo
// does not know is taken to be a terminal like the others.
void check_term() {
    const char* term = std::getenv("TERM");
    if (!term || !*term)
        throw NotATerminal("lurmeta: TERM is not set, so the kind of terminal is not known; the program needs one "
                           "that can move the cursor (for example TERM=xterm-256color)");
    if (std::strcmp(term, "dumb") == 0)
        throw NotATerminal(
            "lurmeta: the terminal is dumb (TERM=dumb): it cannot move the cursor, which the program needs");
}

bool names_utf8(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// The program writes UTF-8: under a locale of another character set the terminal would read some
// of its bytes as other characters, or as control characters (0x80-0x9F in an 8-bit set). The C
// and POSIX locales, which say nothing of the terminal, are taken as UTF-8. The locale is looked
// at and put back as it was.
void check_locale() {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::string problem;
    if (const char* name = std::setlocale(LC_CTYPE, "")) {
        std::string set = nl_langinfo(CODESET);
        bool plain = std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
        if (!plain && set != "UTF-8")
            problem = "the locale " + std::string(name) + " uses the character set " + set + ", not UTF-8";
    } else {
        // A locale that is not installed: its name says what the terminal is set up for.
        std::string named;
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                named = v;
                break;
            }
        }
        if (!names_utf8(named)) problem = "the locale " + named + " is not installed, and its name says no UTF-8";
    }
    std::setlocale(LC_CTYPE, before.c_str());
    if (!problem.empty())
        throw NotATerminal("lurmeta: " + problem +
                           "; the program writes UTF-8, which a terminal set up for another character set "
                           "misreads. Run it under a UTF-8 locale (for example LANG=C.UTF-8)");
}

// The terminal opened once more, as a description of its own that does not block: a terminal
// that stops reading then cannot hold the program in a write, and the shell, which shares the
// description of standard output, never sees the flag. Standard output itself when that fails.
int open_output() {
    struct stat want {};
    if (fstat(STDOUT_FILENO, &want) != 0) return STDOUT_FILENO;
    const char* paths[] = {"/proc/self/fd/1", ttyname(STDOUT_FILENO)};
    for (const char* path : paths) {
        if (!path) continue;
        int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat got {};
        if (fd >= 0 && fstat(fd, &got) == 0 && got.st_rdev == want.st_rdev && isatty(fd)) return fd;
        if (fd >= 0) close(fd);
    }
    return STDOUT_FILENO;
}

// Cells of a UTF-8 text: one per character (the notice has only letters one cell wide).
int cells(std::string_view utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The part of a UTF-8 text from cell `from` (0-based), at most `count` cells.
std::string_view cut(std::string_view utf8, int from, int count) {
    std::size_t start = 0, end = 0;
    int cell = 0;
    for (std::size_t k = 0; k <= utf8.size(); ++k) {
        bool boundary = k == utf8.size() || (static_cast<unsigned char>(utf8[k]) & 0xC0) != 0x80;
        if (!boundary) continue;
        if (cell == from) start = k;
        if (cell == from + count || k == utf8.size()) {
            end = k;
            break;
        }
        ++cell;
    }
    return utf8.substr(start, end > start ? end - start : 0);
}

}  // namespace

Terminal::Terminal()
    : renderer_(truecolor_terminal(), terminal_caps()), decoder_([this](Event e, Key k) {
          switch (e) {
              case Event::kKey:
                  // Nobody can answer what they cannot see: keys typed while the terminal is too
                  // small for the screen are dropped.
                  if (kb_ && fit_ == Fit::kFits) kb_->type(k);
                  break;
              case Event::kBreak: g_break = 1; break;
              case Event::kKittyReply:
                  kitty_answered_ = true;
                  if (!kitty_pushed_) send(kKittyPush);
                  kitty_pushed_ = true;
                  prepare_restore();
                  break;
              case Event::kSyncOutput: renderer_.set_synchronized_output(true); break;
              case Event::kDeviceAttributes: break;
          }
      }) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw NotATerminal("lurmeta: standard input and output must be a terminal");
    check_term();
    check_locale();
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) throw NotATerminal("lurmeta: cannot read the terminal's settings");
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("lurmeta: cannot create a pipe");
    out_ = open_output();
    g_out = out_;
    start_quiet_timers();
    g_exit_signal = 0;
    g_stop = 0;
    g_continued = 0;
    g_resized = 0;
    stack_t alt{};
    alt.ss_sp = g_fault_stack;
    alt.ss_size = sizeof g_fault_stack;
    sigaltstack(&alt, nullptr);
    for (const Handled& h : kHandled) install_handler(h, &g_previous[h.sig]);
    read_size();
    enter();
    send(kQueries);
    try {
        speaker_ = sdl_audio::open_speaker();
    } catch (...) {
        speaker_ = std::make_unique<SilentSpeaker>();  // no sound is no reason to stop
    }
}

Terminal::~Terminal() {
    begin_exit();
    leave(true);
    if (write_cut_on_) timer_delete(write_cut_);
    if (nudge_on_) timer_delete(g_nudge);
    if (write_cut_on_ || nudge_on_) sigaction(quiet_signal(), &quiet_previous_, nullptr);
    if (g_stdout_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, g_stdout_flags);
    g_stdout_flags = -1;
    for (const Handled& h : kHandled) sigaction(h.sig, &g_previous[h.sig], nullptr);
    speaker_.reset();  // last: a sound device that hangs must not keep the terminal raw
    if (out_ != STDOUT_FILENO) close(out_);
    g_out = STDOUT_FILENO;
}

void Terminal::begin_exit() {
    if (exit_deadline_us_ >= 0) return;
    exit_deadline_us_ = now_us() + kExitGraceUs;
    // Written through standard output itself, the exit cannot wait on a terminal that takes
    // nothing unless that does not block either: for the half second of the exit only, as the
    // shell shares the flag (the fault handler and the destructor put it back).
    if (out_ == STDOUT_FILENO) {
        int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK)) {
            g_stdout_flags = flags;
            fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
        }
    }
}

void Terminal::enter() {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed while the program starts are kept.
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int in_flags = fcntl(STDIN_FILENO, F_GETFL);
    stdin_blocks_ = in_flags >= 0 && !(in_flags & O_NONBLOCK);
    entered_ = true;
    send(kEnterModes);
    if (kitty_answered_) {
        send(kKittyPush);
        kitty_pushed_ = true;
    }
    renderer_.invalidate();
    prepare_restore();
}

std::string Terminal::restoring_bytes(bool at_exit) const {
    std::string out = "\x1b[?2026l\x1b[0m";
    // The cursor goes to the start of the line below the screen; on a terminal of exactly 25
    // rows, to the start of row 25, so that nothing of the last frame scrolls away.
    out += rows_ > kRows ? "\x1b[26H" : "\x1b[25H";
    if (kitty_pushed_) out += "\x1b[<u";
    out += "\x1b[?1036l\x1b[8h\x1b[0 k\x1b[0 q\x1b[?25h\x1b[?7h";
    // The size the terminal had before the program last asked it to grow, while it still has
    // the size asked for (one the user chose since then is left alone).
    if (at_exit && asked_size_stands())
        out += "\x1b[8;" + std::to_string(own_rows_) + ";" + std::to_string(own_cols_) + "t";
    return out;
}

void Terminal::prepare_restore() {
    int next = 1 - g_slot;
    Restoration& r = g_restoration[next];
    std::string bytes = kCancel + restoring_bytes(true);
    r.size = std::min(bytes.size(), sizeof r.bytes);
    std::memcpy(r.bytes, bytes.data(), r.size);
    r.settings = saved_;
    r.active = entered_;
    std::atomic_signal_fence(std::memory_order_release);  // the slot is whole before it stands
    g_slot = next;
}

void Terminal::leave(bool at_exit) {
    if (!entered_) return;
    int64_t deadline = exit_deadline_us_ >= 0 ? exit_deadline_us_ : now_us() + kExitGraceUs;
    const std::string bytes = restoring_bytes(at_exit);
    if (!lost_) {
        if (dropped_) pending_ += kCancel;
        pending_ += bytes;
        flush(deadline);
        if (!pending_.empty()) {
            // The terminal took nothing for all that time: what it has not taken is dropped, and
            // the restoration goes in its place, as far as it fits.
            pending_.clear();
            tcflush(out_, TCOFLUSH);
            const std::string last = kCancel + bytes;
            [[maybe_unused]] auto n = write_out(last.data(), last.size());
        }
    }
    // Output is processed as it is written, so nothing already sent depends on the settings.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    entered_ = false;
    kitty_pushed_ = false;
    dropped_ = false;
    prepare_restore();
}

// The timers that cut a system call short on the program's own thread. Standard output that
// blocks (used when the terminal cannot be opened again without blocking: it belongs to another
// user, say) keeps a write to a terminal that takes nothing waiting in the kernel, and a signal
// that came just before the write would wait with it, unseen. So each such write is cut short
// after a while, and flush looks at the signals again. The nudge does the same for a key read
// (see g_reading); without it, key waits poll instead.
void Terminal::start_quiet_timers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_quiet_signal;  // without SA_RESTART: the call returns
    if (sigaction(quiet_signal(), &sa, &quiet_previous_) != 0) return;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = quiet_signal();
    ev.sigev_notify_thread_id = gettid();
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    // Standard output that does not block is never written through here: flush polls instead.
    if (out_ == STDOUT_FILENO && flags >= 0 && !(flags & O_NONBLOCK))
        write_cut_on_ = timer_create(CLOCK_MONOTONIC, &ev, &write_cut_) == 0;
    nudge_on_ = timer_create(CLOCK_MONOTONIC, &ev, &g_nudge) == 0;
    if (!write_cut_on_ && !nudge_on_) sigaction(quiet_signal(), &quiet_previous_, nullptr);
}

ssize_t Terminal::write_out(const char* data, std::size_t size) {
    if (!write_cut_on_) return write(out_, data, size);
    const itimerspec cut{{0, 0}, {kWriteCutUs / 1'000'000, kWriteCutUs % 1'000'000 * 1000}};
    const itimerspec off{};
    timer_settime(write_cut_, 0, &cut, nullptr);
    ssize_t n = write(out_, data, size);
    int saved = errno;
    timer_settime(write_cut_, 0, &off, nullptr);
    errno = saved;
    return n;
}

void Terminal::send(std::string_view bytes) {
    if (lost_ || bytes.empty()) return;
    if (dropped_) {
        pending_ += kCancel;
        dropped_ = false;
    }
    if (pending_.empty() && !flushing_) {
        // The usual case: the terminal takes the frame at once, straight from the renderer's
        // buffer; only what it does not take is kept.
        ssize_t n = write_out(bytes.data(), bytes.size());
        if (n == static_cast<ssize_t>(bytes.size())) return;
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            lost_ = true;  // hung up: the next read ends the program
            return;
        }
    }
    pending_ += bytes;
    flush(exit_deadline_us_);
}

void Terminal::flush(int64_t deadline_us) {
    if (flushing_) return;  // bytes queued while a frame waits for the terminal follow that frame
    flushing_ = true;
    std::size_t done = 0;
    // While the program runs, an exit, a stop or a break does not wait for the terminal; at exit
    // it has until the deadline. Looked at before every write, the first one too: a signal that
    // cut the frame's first write short (in send) has been handled by the time this one begins.
    auto stop_waiting = [&] { return deadline_us < 0 ? g_exit_signal || g_stop || g_break : now_us() >= deadline_us; };
    while (!lost_ && done < pending_.size() && !stop_waiting()) {
        ssize_t n = write_out(pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            lost_ = true;  // hung up: the next read ends the program
            break;
        }
        if (n > 0) done += static_cast<std::size_t>(n);
        // Not all taken: the terminal is full, or a signal or the write cut's timer cut it short.
        if (done < pending_.size() && n < 0 && errno == EAGAIN) wait_writable(deadline_us);
    }
    pending_.erase(0, done);
    flushing_ = false;
    if (!pending_.empty() && deadline_us < 0) drop_output();
}

// Waits until the terminal takes output again; while the program runs, keys are read meanwhile
// (Ctrl-C among them) and a signal ends the wait.
void Terminal::wait_writable(int64_t deadline_us) {
    pollfd fds[3] = {{out_, POLLOUT, 0}, {g_wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    bool running = deadline_us < 0;
    int64_t until = running ? decoder_.deadline_us() : deadline_us;  // a lone Esc is decided in time
    int timeout_ms =
        until < 0 ? -1 : static_cast<int>(std::clamp<int64_t>((until - now_us() + 999) / 1000, 0, INT_MAX));
    int ready = poll(fds, running ? 3 : 2, timeout_ms);
    if (ready > 0 && (fds[1].revents & POLLIN)) drain_wake();
    if (!running) return;
    if (ready > 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !read_keys()) lost_ = true;
    decoder_.tick(now_us());
}

void Terminal::drop_output() {
    pending_.clear();
    dropped_ = true;
    renderer_.invalidate();  // the terminal shows part of a frame: the next one draws all of it
}

bool Terminal::read_keys() {
    unsigned char buf[4096];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) feed_keys(buf, n, now_us());
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

void Terminal::feed_keys(const unsigned char* buf, ssize_t n, int64_t now) {
    // While the notice shows, the size is read afresh first: keys typed once the terminal has
    // grown are taken, those typed before are dropped.
    if (fit_ != Fit::kFits) check_size(false);
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], now);
}

// A key wait without a time limit: one read that sleeps until keys come, or until a signal (or the
// nudge after it) cuts it short. Returns what read returned, the keys in buf (and errno as read
// left it, when it failed).
ssize_t Terminal::read_waiting(unsigned char* buf, std::size_t size) {
    g_reading = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool pending = g_exit_signal || g_stop || g_continued || g_resized || g_break;
    ssize_t n = -1;
    int error = EINTR;
    if (!pending) {
        n = read(STDIN_FILENO, buf, size);
        if (n < 0) error = errno;
    }
    g_reading = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_nudging) {
        const itimerspec off{};
        timer_settime(g_nudge, 0, &off, nullptr);
        g_nudging = 0;
    }
    if (n < 0) {
        drain_wake();
        if (error == EAGAIN) stdin_blocks_ = false;  // it no longer blocks: key waits poll from here on
        errno = error;
    }
    return n;
}

bool Terminal::read_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    } else {
        cols_ = Renderer::kCols;  // a terminal that does not tell its size is taken to be large enough
        rows_ = kRows;
    }
    return cols_ >= Renderer::kCols && rows_ >= kRows;
}

bool Terminal::asked_size_stands() const { return asked_cols_ > 0 && cols_ == asked_cols_ && rows_ == asked_rows_; }

// The terminal asked to become large enough itself (xterm's window operation, which VTE and
// xterm with window operations allowed carry out), keeping what it has more of.
void Terminal::ask_for_size() {
    own_cols_ = cols_;
    own_rows_ = rows_;
    asked_cols_ = std::max(cols_, Renderer::kCols);
    asked_rows_ = std::max(rows_, kRows);
    send("\x1b[8;" + std::to_string(asked_rows_) + ";" + std::to_string(asked_cols_) + "t");
}

// Reads the size after a resize, or while the terminal is too small. Growing large enough brings
// the screen back in full; becoming too small first asks the terminal to grow, and shows the
// notice when it has not done so in a moment.
// Keys typed while the screen is hidden are dropped, those typed while it shows are taken. A key
// still being decoded when the screen is hidden or shown again (a lone Esc waits 50 ms for what
// may follow it) belongs to the state it was typed in: it is finished first.
void Terminal::change_fit(Fit fit) {
    if ((fit == Fit::kFits) != (fit_ == Fit::kFits)) decoder_.tick(std::numeric_limits<int64_t>::max());
    fit_ = fit;
}

void Terminal::check_size(bool resized) {
    int old_cols = cols_, old_rows = rows_;
    bool fits = read_size();
    bool changed = cols_ != old_cols || rows_ != old_rows;
    if (fits) {
        bool was_small = fit_ != Fit::kFits;
        change_fit(Fit::kFits);
        if (changed) prepare_restore();  // the cursor's row at exit, and whether the asked size stands
        if (resized || was_small) {
            renderer_.invalidate();
            if (shown_) send(renderer_.frame(*shown_, waiting_for_key_, false));
        }
        return;
    }
    if (fit_ == Fit::kFits) {
        change_fit(Fit::kAsked);
        ask_for_size();
        notice_at_us_ = now_us() + kAskWaitUs;
    }
    if (changed) prepare_restore();
    if (fit_ == Fit::kAsked && now_us() >= notice_at_us_) {
        change_fit(Fit::kNotice);
        show_size_notice();
    } else if (fit_ == Fit::kNotice && (changed || resized)) {
        show_size_notice();
    }
}

void Terminal::show_size_notice() {
    const std::string c = std::to_string(cols_), r = std::to_string(rows_);
    struct Line {
        std::string text;
        bool right_to_left;  // Hebrew in display order: it stands against the right edge
    };
    // The Hebrew lines say the same as the English ones: "the program needs a terminal of at least
    // 80 columns and 25 rows", "this terminal has C columns and R rows", "make the window larger:
    // drag its corner, or maximise it". Display order, as the terminal's reordering is off.
    const Line lines[] = {
        {"Lurmeta needs a terminal of at least 80 columns and 25 rows", false},
        {"(this one has " + c + " columns and " + r + " rows).", false},
        {"Make the window larger: drag its corner, or maximise it.", false},
        {"", false},
        {"תוחפל תורוש 25-ו תודומע 80 לש ףוסמ הכירצ תינכותה", true},
        {".תורוש " + r + "-ו תודומע " + c + " שי הזה ףוסמב", true},
        {".אלמ ךסמל ותוא ולידגה וא ,ולש הניפה תא וררג :ןולחה תא ולידגה", true},
    };
    const int width = std::min(cols_, Renderer::kCols);
    // Each row erased on its own: a clear of the whole screen would push the rows into the
    // scrollback of some terminals (tmux).
    std::string out = "\x1b[?2026h\x1b[0m\x1b[?25l";
    for (int row = 1; row <= rows_; ++row) {
        out += "\x1b[" + std::to_string(row) + "H\x1b[2K";
        if (row > static_cast<int>(std::size(lines))) continue;
        const Line& line = lines[row - 1];
        int n = cells(line.text);
        // Too long for the terminal, a line loses its end: the right of an English line, the
        // left of a Hebrew one.
        int from = line.right_to_left ? std::max(0, n - width) : 0;
        int col = line.right_to_left ? std::max(1, width - n + 1) : 1;
        if (col > 1) out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
        out += cut(line.text, from, width);
    }
    out += "\x1b[?2026l";
    send(out);
    renderer_.invalidate();
}

int64_t Terminal::now_us() { return monotonic_us(); }

void Terminal::present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) {
    if (lost_) return;
    kb_ = &kb;
    shown_ = &screen;
    waiting_for_key_ = waiting_for_key;
    // The size is read before the first frame, and again after a resize signal or while the
    // terminal is too small; otherwise it stands as last read.
    if (!presented_ || g_resized || fit_ != Fit::kFits) check_size(false);
    presented_ = true;
    while (fit_ != Fit::kFits && !g_break && !lost_) pump(kb, kPollUs);
    if (fit_ != Fit::kFits) return;
    send(renderer_.frame(screen, waiting_for_key, bells));
}

void Terminal::finish(const Screen& screen) {
    begin_exit();
    if (lost_ || !read_size()) return;  // on a terminal too small the notice stays
    if (fit_ != Fit::kFits) renderer_.invalidate();
    send(renderer_.frame(screen, false, false));
}

void Terminal::handle_signals() {
    if (g_exit_signal) {
        int sig = g_exit_signal;
        throw ExitRequest{128 + sig, sig};
    }
    if (g_stop) {
        g_stop = 0;
        leave(false);
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stops here until SIGCONT
        install_handler(handled(SIGTSTP), nullptr);
        tcgetattr(STDIN_FILENO, &saved_);  // the shell may have changed the settings meanwhile
        g_continued = 1;
    }
    if (g_continued) {
        g_continued = 0;
        enter();  // raw mode and the modes again, and a full repaint
        g_resized = 1;
    }
}

void Terminal::pump(Keyboard& kb, int64_t timeout_us) {
    kb_ = &kb;
    // While the terminal is too small its size is read again and again, in case a resize signal
    // is lost; while it has been asked to grow, the notice shows when its time is up.
    if (fit_ != Fit::kFits) {
        int64_t cap = fit_ == Fit::kAsked ? std::clamp<int64_t>(notice_at_us_ - now_us(), 0, kPollUs) : kPollUs;
        timeout_us = timeout_us < 0 ? cap : std::min(timeout_us, cap);
    }
    bool hung_up = false;
    int64_t now = -1;  // the time the keys came, where it was read
    if (timeout_us < 0 && nudge_on_ && stdin_blocks_) {
        unsigned char buf[4096];
        ssize_t n = read_waiting(buf, sizeof buf);
        hung_up = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
        handle_signals();
        now = now_us();
        if (n > 0) feed_keys(buf, n, now);
    } else {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        timespec ts{};
        if (timeout_us >= 0) {
            ts.tv_sec = timeout_us / 1'000'000;
            ts.tv_nsec = (timeout_us % 1'000'000) * 1000;
        }
        int ready = ppoll(fds, 2, timeout_us >= 0 ? &ts : nullptr, nullptr);
        if (ready > 0 && (fds[1].revents & POLLIN)) drain_wake();
        handle_signals();
        // Keys before a resize: a key typed while the notice shows is read, and dropped, before the
        // terminal's growth brings the screen back.
        hung_up = ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_keys();
    }
    if (hung_up) {
        lost_ = true;  // the terminal hung up: end as SIGHUP would
        throw ExitRequest{128 + SIGHUP, SIGHUP};
    }
    decoder_.tick(now >= 0 ? now : now_us());
    if (g_resized || fit_ != Fit::kFits) {
        bool resized = g_resized;
        g_resized = 0;
        check_size(resized);
    }
}

void Terminal::wait_key(Keyboard& kb) {
    while (kb.keys.empty() && !g_break) {
        int64_t deadline = decoder_.deadline_us();
        pump(kb, deadline < 0 ? -1 : std::max<int64_t>(0, deadline - now_us()));
    }
}

void Terminal::wait_until(int64_t deadline_us, Keyboard& kb) {
    for (int64_t now = now_us(); now < deadline_us; now = now_us()) {
        int64_t timeout = deadline_us - now;
        int64_t esc = decoder_.deadline_us();
        if (esc >= 0) timeout = std::clamp<int64_t>(esc - now, 0, timeout);
        pump(kb, timeout);
    }
}

}  // namespace terminal
