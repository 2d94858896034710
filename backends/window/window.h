// The window backend: the screen drawn as the PC showed it, in a window of its own on SDL2's video
// (X11 or Wayland), keys from SDL's key and text events through the terminal's key decoder, the
// waits on SDL's event queue, the speaker on the sound card.
//
// For tests and screenshots, in a build with the test hooks: with LURMETA_WINDOW_DUMP=FILE in the
// environment, every frame the program presents is also written to FILE, as a binary PPM image of
// 640 x 400 (the cursor in its shown phase), replacing the last one whole (written beside it, then
// renamed).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "backends/pixels/blink.h"
#include "backends/pixels/framebuffer.h"
#include "console/backend.h"
#include "console/keys.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;
struct SDL_Keysym;

namespace window {

using console::Backend;
using console::Keyboard;
using console::KeyDecoder;
using console::Screen;
using console::ToneSink;

struct NoDisplay : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Window final : public Backend {
public:
    // Opens the window, 640 x 400 times the largest whole factor that fits the screen; throws
    // NoDisplay with the reason when it cannot. SDL's offscreen and dummy video drivers are
    // taken only when SDL_VIDEODRIVER names them. Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in
    // this thread (and so in every thread started after it) and takes them as events; the
    // destructor closes the window and unblocks them, so that main can raise a signal again.
    Window();
    ~Window() override;
    // A display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
    static bool display_named();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) override;
    void wait_key(Keyboard& kb) override;
    void wait_until(int64_t deadline_us, Keyboard& kb) override;
    int64_t now_us() override;
    ToneSink& speaker() override { return *speaker_; }

private:
    class Signals;

    void close();                                  // everything of SDL's given back, in reverse order
    void pump(Keyboard& kb, int64_t deadline_us);  // waits for events until the deadline, once
    void handle(const SDL_Event& e);
    void handle_window_event(uint8_t event);
    void handle_key(const SDL_Keysym& key);
    void type(const std::string& bytes);
    void redraw();    // the framebuffer brought up to the screen, what changed shown
    void show_all();  // the whole window drawn again: borders and image
    SDL_Rect paint(SDL_Surface* surface, const pixels::Rect& r);
    SDL_Rect paint_smaller(SDL_Surface* surface);  // a window smaller than the image: all of it, scaled down
    bool blinking() const;  // the cursor blinks now: a key is awaited in a window seen and focused
    void blink_if_due();
    void toggle_full_screen();
    void dump() const;

    bool video_ = false;  // SDL's video is started
    SDL_Window* window_ = nullptr;
    uint32_t signal_event_ = 0;  // SDL's event type for a signal taken
    std::unique_ptr<Signals> signals_;
    std::unique_ptr<ToneSink> speaker_;

    pixels::Framebuffer fb_;
    KeyDecoder decoder_;
    Keyboard* kb_ = nullptr;
    const Screen* shown_ = nullptr;  // the screen of the last frame
    bool cursor_ = false;            // the last frame waits for a key: the cursor blinks
    pixels::Blink blink_;            // the cursor's phase
    bool visible_ = true;            // not minimised or hidden: worth drawing
    bool focused_ = false;           // the window has the keyboard
    bool swallow_text_ = false;      // the next text event belongs to a key already taken
    std::string dump_path_;
};

}  // namespace window
