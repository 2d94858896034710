// The page backend: the console on a web page. The screen is drawn into a canvas through the
// pixel drawing, keys come from the browser's key events as the bytes a terminal would send, the
// waits yield to the browser until a key, a timer or the page wakes them, and tones go to the
// page's audio worklet. Its browser side is web.js, which the build puts inside the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/pixels/blink.h"
#include "backends/pixels/framebuffer.h"
#include "console/backend.h"
#include "console/keys.h"

namespace web {

// Thrown from a wait when the page asks for the drill to start afresh (a teacher opened another
// bank): it unwinds the program to main, which starts it again.
struct Restart {};

// Tone changes go to the page's audio worklet, stamped on the page's clock. Before the first key
// press has opened the audio they are dropped: the drill is silent, never held up.
class PageSpeaker final : public console::ToneSink {
public:
    void tone(int64_t at_us, int hz) override;
};

class Page final : public console::Backend {
public:
    Page();

    void present(const console::Screen& screen, console::Keyboard& kb, bool waiting_for_key, int bells) override;
    void wait_key(console::Keyboard& kb) override;
    void wait_until(int64_t deadline_us, console::Keyboard& kb) override;
    int64_t now_us() override;
    console::ToneSink& speaker() override { return speaker_; }

    // Waits until the page starts the drill, and returns the folder of the bank to run it on.
    std::string await_start();
    // The program has ended: the last frame without the cursor, then the page says why (code 0
    // after Esc at the menu, 255 after Ctrl-C, 1 with the problems of a bank that cannot be used).
    void ended(const console::Screen& screen, int code, const std::vector<std::string>& problems);

private:
    void take_keys(console::Keyboard& kb);  // the keys typed since the last look, through the decoder
    void draw();

    pixels::Framebuffer framebuffer_;
    const console::Screen* screen_ = nullptr;  // the screen of the last frame
    bool cursor_shown_ = false;                // the program waits for a key
    pixels::Blink blink_;                      // the cursor's phase
    console::KeyDecoder decoder_;
    console::Keyboard* kb_ = nullptr;  // where decoded keys go
    PageSpeaker speaker_;
};

}  // namespace web
