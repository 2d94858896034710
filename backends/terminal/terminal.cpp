// The terminal backend. Signal handlers only set flags and wake the main loop through a pipe;
// everything else happens at the program's waits.
#include "backends/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/clock.h"
#include "backends/sdl_audio/speaker.h"
#include "backends/terminal/terminfo.h"

namespace console {
namespace {

volatile std::sig_atomic_t g_exit_signal = 0;  // SIGTERM, SIGHUP or SIGQUIT: end the program
volatile std::sig_atomic_t g_stop = 0;         // SIGTSTP: give the terminal back and stop
volatile std::sig_atomic_t g_continued = 0;    // SIGCONT: take the terminal again
volatile std::sig_atomic_t g_resized = 0;      // SIGWINCH
int g_wake[2] = {-1, -1};                      // written by the handlers to end a poll at once

constexpr std::size_t kMaxTypeAhead = 4096;  // keys typed ahead beyond this are dropped

void on_signal(int sig) {
    int saved_errno = errno;
    switch (sig) {
        case SIGINT: g_break = 1; break;
        case SIGTSTP: g_stop = 1; break;
        case SIGCONT: g_continued = 1; break;
        case SIGWINCH: g_resized = 1; break;
        default: g_exit_signal = sig; break;
    }
    char byte = 0;
    [[maybe_unused]] auto n = write(g_wake[1], &byte, 1);
    errno = saved_errno;
}

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

void install_handler(int sig) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The modes the program sets, in order: Alt as Esc + key, autowrap off, the PC underline cursor,
// and the terminal's own bidirectional reordering off (at the home position, as VTE applies it
// per paragraph), then the queries for the keyboard protocol and for synchronized output (DECRQM
// 2026), which DA1 follows, as every terminal answers it; no answer is ever waited for.
constexpr char kEnterModes[] = "\x1b[?1036h\x1b[?7l\x1b[3 q\x1b[H\x1b[8l\x1b[1 k";
constexpr char kQueries[] = "\x1b[?u\x1b[?2026$p\x1b[c";
constexpr char kKittyPush[] = "\x1b[>1u";

class NoSpeaker final : public ToneSink {
public:
    void tone(int64_t, int) override {}
};

}  // namespace

Terminal::Terminal()
    : renderer_(
          [] {
              const char* ct = std::getenv("COLORTERM");
              return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
          }(),
          terminal_caps()),
      decoder_([this](Event e, Key k) {
          switch (e) {
              case Event::kKey:
                  if (kb_ && kb_->keys.size() < kMaxTypeAhead) kb_->keys.push_back(k);
                  break;
              case Event::kBreak: g_break = 1; break;
              case Event::kKittyReply:
                  kitty_answered_ = true;
                  if (!kitty_pushed_) send(kKittyPush);
                  kitty_pushed_ = true;
                  break;
              case Event::kSyncOutput: renderer_.set_synchronized_output(true); break;
              case Event::kDeviceAttributes: break;
          }
      }) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw NotATerminal("lurmeta: standard input and output must be a terminal");
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) throw NotATerminal("lurmeta: cannot read the terminal's settings");
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("lurmeta: cannot create a pipe");
    g_exit_signal = 0;
    g_stop = 0;
    g_continued = 0;
    g_resized = 0;
    for (int sig : kHandled) install_handler(sig);
    size_ok();
    enter();
    send(kQueries);
    try {
        speaker_ = open_speaker();
    } catch (...) {
        speaker_ = std::make_unique<NoSpeaker>();  // no sound is no reason to stop
    }
}

Terminal::~Terminal() {
    speaker_.reset();  // silence first
    leave();
    for (int sig : kHandled) signal(sig, SIG_DFL);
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
    entered_ = true;
    send(kEnterModes);
    if (kitty_answered_) {
        send(kKittyPush);
        kitty_pushed_ = true;
    }
    renderer_.invalidate();
}

void Terminal::leave() {
    if (!entered_) return;
    std::string out = "\x1b[?2026l\x1b[0m";
    // The cursor goes to the start of the line below the screen; on a terminal of exactly 25
    // rows, to the start of row 25, so that nothing of the last frame scrolls away.
    out += rows_ > kRows ? "\x1b[26H" : "\x1b[25H";
    if (kitty_pushed_) out += "\x1b[<u";
    out += "\x1b[?1036l\x1b[8h\x1b[0 k\x1b[0 q\x1b[?25h\x1b[?7h";
    send(out);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    entered_ = false;
    kitty_pushed_ = false;
}

void Terminal::send(const std::string& bytes) {
    std::size_t done = 0;
    while (!lost_ && done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 100);
        } else {
            lost_ = true;  // hung up: the next read ends the program
        }
    }
}

bool Terminal::size_ok() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    } else {
        cols_ = 80;  // a terminal that does not tell its size is taken to be large enough
        rows_ = 25;
    }
    return cols_ >= 80 && rows_ >= kRows;
}

void Terminal::show_size_notice() {
    send("\x1b[?2026h\x1b[0m\x1b[H\x1b[2J\x1b[?25l"
         "Lurmeta needs a terminal of at least 80 columns and 25 rows\r\n"
         "(this one has " + std::to_string(cols_) + " columns and " + std::to_string(rows_) + " rows)."
         "\x1b[?2026l");
    renderer_.invalidate();
}

void Terminal::wait_for_size(Keyboard& kb) {
    show_size_notice();
    while (!g_break) {
        pump(kb, 100'000);  // the signal may be lost: look again every 100 ms
        if (size_ok()) return;
    }
}

int64_t Terminal::now_us() { return monotonic_us(); }

void Terminal::present(const Screen& screen, Keyboard& kb, bool waiting_for_key, bool bell) {
    if (lost_) return;
    shown_ = &screen;
    if (!size_ok()) {
        wait_for_size(kb);
        if (g_break) return;
    }
    waiting_for_key_ = waiting_for_key;
    send(renderer_.frame(screen, waiting_for_key, bell));
}

void Terminal::finish(const Screen& screen) {
    if (!lost_ && size_ok()) send(renderer_.frame(screen, false, false));
}

void Terminal::handle_signals() {
    if (g_exit_signal) {
        int sig = g_exit_signal;
        throw ExitRequest{128 + sig, sig};
    }
    if (g_stop) {
        g_stop = 0;
        leave();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stops here until SIGCONT
        install_handler(SIGTSTP);
        tcgetattr(STDIN_FILENO, &saved_);  // the shell may have changed the settings meanwhile
        g_continued = 1;
    }
    if (g_continued) {
        g_continued = 0;
        enter();  // raw mode and the modes again, and a full repaint
        g_resized = 1;
    }
    if (g_resized) {
        g_resized = 0;
        renderer_.invalidate();
        if (!size_ok())
            show_size_notice();
        else if (shown_)
            send(renderer_.frame(*shown_, waiting_for_key_, false));
    }
}

void Terminal::pump(Keyboard& kb, int64_t timeout_us) {
    kb_ = &kb;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    timespec ts{};
    if (timeout_us >= 0) {
        ts.tv_sec = timeout_us / 1'000'000;
        ts.tv_nsec = (timeout_us % 1'000'000) * 1000;
    }
    int ready = ppoll(fds, 2, timeout_us >= 0 ? &ts : nullptr, nullptr);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(g_wake[0], drain, sizeof drain) > 0) {
        }
    }
    handle_signals();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        unsigned char buf[4096];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            int64_t now = now_us();
            for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], now);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            lost_ = true;  // the terminal hung up: end as SIGHUP would
            throw ExitRequest{128 + SIGHUP, SIGHUP};
        }
    }
    decoder_.tick(now_us());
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

}  // namespace console
