// The terminal backend: raw mode and every terminal mode the program sets, frames through the
// renderer, keys through the decoder, signals, the size notice, and the restoration at exit.
#pragma once

#include <termios.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "console/backend.h"
#include "console/keys.h"
#include "backends/terminal/renderer.h"

namespace console {

struct NotATerminal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Terminal final : public Backend {
public:
    // Takes over the terminal on standard input and output; throws NotATerminal when they are not
    // one. The destructor gives the terminal back exactly as it was found.
    Terminal();
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void present(const Screen& screen, Keyboard& kb, bool waiting_for_key, bool bell) override;
    void wait_key(Keyboard& kb) override;
    void wait_until(int64_t deadline_us, Keyboard& kb) override;
    int64_t now_us() override;
    ToneSink& speaker() override { return *speaker_; }

    // The last frame at exit, never waiting: drawn when the terminal is large enough for it; on a
    // smaller one the size notice stays.
    void finish(const Screen& screen);

private:
    void enter();          // raw mode and the program's modes
    void leave();          // everything back, in reverse order of setting
    void send(const std::string& bytes);
    void pump(Keyboard& kb, int64_t timeout_us);  // reads keys and handles signals, once
    void handle_signals();
    bool size_ok();
    void show_size_notice();
    void wait_for_size(Keyboard& kb);

    termios saved_{};
    bool entered_ = false;
    bool kitty_pushed_ = false;
    bool kitty_answered_ = false;
    bool waiting_for_key_ = false;  // the last frame showed the cursor for a key read
    bool lost_ = false;  // the terminal hung up: nothing more is written to it
    int cols_ = 0, rows_ = 0;
    Renderer renderer_;
    KeyDecoder decoder_;
    Keyboard* kb_ = nullptr;
    const Screen* shown_ = nullptr;  // the screen of the last frame, drawn again after a resize or a stop
    std::unique_ptr<ToneSink> speaker_;
};

}  // namespace console
