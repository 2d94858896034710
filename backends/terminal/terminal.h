// The terminal backend: raw mode and every terminal mode the program sets, frames through the
// renderer, keys through the decoder, signals, the size notice, and the restoration at exit.
#pragma once

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "console/backend.h"
#include "console/keys.h"
#include "backends/terminal/renderer.h"

namespace terminal {

using console::Backend;
using console::Keyboard;
using console::KeyDecoder;
using console::Screen;
using console::ToneSink;

// Standard input and output are not a terminal, or not one the program can use (TERM unset or
// dumb, a locale whose character set is not UTF-8). The message says which.
struct NotATerminal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Terminal final : public Backend {
public:
    // Takes over the terminal on standard input and output; throws NotATerminal when they are not
    // one the program can use. The destructor gives the terminal back exactly as it was found.
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) override;
    void wait_key(Keyboard& kb) override;
    void wait_until(int64_t deadline_us, Keyboard& kb) override;
    int64_t now_us() override;
    ToneSink& speaker() override { return *speaker_; }

    // The last frame at exit, never waiting long: drawn when the terminal is large enough for it;
    // on a smaller one the size notice stays. From here on the terminal has a short time to take
    // what is sent before the rest is dropped.
    void finish(const Screen& screen);

private:
    // Whether the terminal has room for the screen: it fits, or it is too small and the program
    // has asked it to grow and waits a moment for that, or the notice shows.
    enum class Fit { kFits, kAsked, kNotice };
    void change_fit(Fit fit);

    void enter();              // raw mode and the program's modes
    void leave(bool at_exit);  // everything back, in reverse order of setting; at exit the size too
    void begin_exit();         // from here on the terminal has a short time to take what is sent
    std::string restoring_bytes(bool at_exit) const;
    void prepare_restore();  // the restoration a fatal signal's handler sends
    void send(std::string_view bytes);
    void start_quiet_timers();
    ssize_t write_out(const char* data, std::size_t size);  // one write to the terminal
    void flush(int64_t deadline_us);                        // -1: until written, or until an exit or a break is pending
    void wait_writable(int64_t deadline_us);
    void drop_output();
    bool read_keys();  // false when the terminal hung up
    void feed_keys(const unsigned char* buf, ssize_t n, int64_t now);
    ssize_t read_waiting(unsigned char* buf, std::size_t size);
    void pump(Keyboard& kb, int64_t timeout_us);  // reads keys and handles signals, once
    void handle_signals();
    bool read_size();
    void check_size(bool resized);
    void ask_for_size();
    void show_size_notice();
    bool asked_size_stands() const;

    termios saved_{};
    int out_ = -1;               // the terminal, opened again without blocking; standard output if that fails
    bool write_cut_on_ = false;  // writes to standard output that blocks are cut short by a timer
    timer_t write_cut_{};
    bool nudge_on_ = false;      // a key read can be cut short: key waits without a time limit read
    bool stdin_blocks_ = false;  // standard input blocks: such a wait sleeps in its read
    struct sigaction quiet_previous_ {};
    std::string pending_;  // bytes not yet taken by the terminal
    bool flushing_ = false;
    bool dropped_ = false;           // output was dropped: the next bytes end any sequence it cut short
    int64_t exit_deadline_us_ = -1;  // set at exit: the terminal's time to take the last bytes
    bool entered_ = false;
    bool kitty_pushed_ = false;
    bool kitty_answered_ = false;
    bool waiting_for_key_ = false;  // the last frame showed the cursor for a key read
    bool lost_ = false;             // the terminal hung up: nothing more is written to it
    int cols_ = 0, rows_ = 0;
    Fit fit_ = Fit::kFits;
    bool presented_ = false;               // a frame has been presented, after the size was checked
    int64_t notice_at_us_ = 0;             // while asked: when the notice shows if the terminal has not grown
    int asked_cols_ = 0, asked_rows_ = 0;  // the size asked for (0: never asked)
    int own_cols_ = 0, own_rows_ = 0;      // the size before the last request: given back at exit
    Renderer renderer_;
    KeyDecoder decoder_;
    Keyboard* kb_ = nullptr;
    const Screen* shown_ = nullptr;  // the screen of the last frame, drawn again after a resize or a stop
    std::unique_ptr<ToneSink> speaker_;
};

}  // namespace terminal
