// The window backend. Every call into SDL is in this file, through the library loaded at run time.
#include "backends/window/window.h"

#include "backends/sdl/library.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "backends/sdl_audio/speaker.h"
#include "backends/window/keymap.h"
#include "console/clock.h"

namespace window {

using namespace console;
namespace {

// SDL2's functions, loaded at run time (backends/sdl): set when the window opens.
const ::sdl::Library* sdl = nullptr;

// The signals that end the program, or (SIGINT) raise Ctrl-Break, as on a terminal.
sigset_t taken_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

// The largest whole factor by which 640 x 400 fits nine tenths of the screen, at least 1.
int window_scale() {
    SDL_Rect usable{};
    if (sdl->SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w * 9 / 10 / pixels::kWidth, usable.h * 9 / 10 / pixels::kHeight));
}

// The display went away, or another client destroyed the window or cut the program's connection:
// the program ends as one whose terminal went away, by SIGHUP (Xlib's own handlers would exit
// with status 1, which says that the bank cannot be used). SIGHUP is blocked in every thread for
// the signal thread; it is let through here, where its default action ends the program.
[[noreturn]] void display_lost() {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    signal(SIGHUP, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &hup, nullptr);
    raise(SIGHUP);
    _exit(128 + SIGHUP);
}

int on_io_error(Display*) { display_lost(); }

// An error of a request: the window gone (destroyed by another client) ends the program as above;
// any other error is passed over, so that no request the window makes can end the program.
int on_error(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) display_lost();
    return 0;
}

// On X11, the two handlers above in place of Xlib's, which exit. Xlib is already loaded by SDL's
// X11 driver, so nothing is loaded here.
void handle_x_errors() {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    if (auto set = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler")))
        set(on_io_error);
    if (auto set = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(xlib, "XSetErrorHandler"))) set(on_error);
    dlclose(xlib);  // it stays loaded: SDL holds it
}

}  // namespace

// The signals as SDL events: blocked in every thread, taken by one thread of their own with
// sigwait, and pushed onto SDL's queue, which wakes the wait. No handler runs, so nothing need
// be async-signal-safe, and a signal that comes just before a wait is not missed.
class Window::Signals {
public:
    Signals() {
        const sigset_t set = taken_signals();
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~Signals() {
        stop();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    void start(uint32_t event_type) {
        thread_ = std::thread([this, event_type] {
            const sigset_t set = taken_signals();
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0) continue;
                if (stopping_) return;
                SDL_Event e{};
                e.type = event_type;
                e.user.code = sig;
                sdl->SDL_PushEvent(&e);
            }
        });
    }
    // Ends the thread; signals stay blocked until the destructor.
    void stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);  // sent to this thread alone
        thread_.join();
    }

private:
    sigset_t saved_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

Window::Window()
    : decoder_([this](Event e, Key k) {
          if (e == Event::kKey && kb_) kb_->type(k);
          if (e == Event::kBreak) g_break = 1;
      }) {
    sdl = ::sdl::library();
    if (!sdl) throw NoDisplay("lurmeta: cannot open a window: " + ::sdl::load_error());
    signals_ = std::make_unique<Signals>();  // before SDL starts any thread
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The speaker's thread sets these too: set first here, its calls change nothing.
    sdl->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Lurmeta");
    sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // a drill is no reason to keep the screen on

    auto fail = [this](const char* what) {
        std::string why = std::string("lurmeta: cannot open a window: ") + what + ": " + sdl->SDL_GetError();
        close();
        throw NoDisplay(why);
    };
    // SDL falls back to drawing in memory when no display answers: a window nobody sees. That
    // is taken only when asked for by name.
    const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
    const bool asked = driver_asked && *driver_asked;
    if (!asked && !display_named()) {
        close();
        throw NoDisplay("lurmeta: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail("no display");
    video_ = true;
    if (const char* driver = sdl->SDL_GetCurrentVideoDriver();
        !asked && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        close();
        throw NoDisplay("lurmeta: cannot open a window: no display answers at DISPLAY or WAYLAND_DISPLAY");
    }
    const int scale = window_scale();
    window_ = sdl->SDL_CreateWindow("Lurmeta", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pixels::kWidth * scale,
                                    pixels::kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) fail("creating the window");
    // The image goes to the window's own surface, and only the cells that changed go on to the
    // screen: a blink of the cursor is one cell. On X11 the surface is memory shared with the X
    // server; without the hint SDL would keep it as an OpenGL texture and draw the whole window
    // again at every change (on a machine without a graphics card, in as many threads as it has
    // cores). On Wayland SDL keeps it as a texture in any case.
    if (const char* driver = sdl->SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) {
        sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        handle_x_errors();
    }
    if (!sdl->SDL_GetWindowSurface(window_)) fail("drawing in it");
    signal_event_ = sdl->SDL_RegisterEvents(1);
    if (signal_event_ == static_cast<uint32_t>(-1)) fail("registering an event");
    signals_->start(signal_event_);
    sdl->SDL_StartTextInput();
    fb_.invalidate();
    show_all();

#ifdef LURMETA_TEST_HOOKS
    if (const char* path = std::getenv("LURMETA_WINDOW_DUMP"); path && *path) dump_path_ = path;
#endif
    speaker_ = sdl_audio::open_speaker();
}

Window::~Window() {
    speaker_.reset();  // silence first
    close();
}

void Window::close() {
    if (signals_) signals_->stop();
    if (window_) sdl->SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) {
        sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // What SDL keeps beyond its subsystems (its D-Bus connection among it) goes too. The
        // speaker, which shares SDL, is gone before the window closes.
        sdl->SDL_Quit();
    }
    video_ = false;
    signals_.reset();  // the signals unblocked
}

bool Window::display_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

int64_t Window::now_us() { return monotonic_us(); }

void Window::present(const Screen& screen, Keyboard& kb, bool waiting_for_key, int bells) {
    kb_ = &kb;
    shown_ = &screen;
    cursor_ = waiting_for_key;
    blink_.restart(now_us(), waiting_for_key);
    redraw();
    if (bells > 0) sdl->SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
    if (!dump_path_.empty()) dump();
}

void Window::redraw() {
    if (!shown_) return;
    const pixels::Rect r = fb_.draw(*shown_, cursor_, blink_.on());
    if (r.empty()) return;
    SDL_Surface* surface = sdl->SDL_GetWindowSurface(window_);
    if (!surface) return;
    const SDL_Rect on_screen = paint(surface, r);
    sdl->SDL_UpdateWindowSurfaceRects(window_, &on_screen, 1);
}

void Window::show_all() {
    SDL_Surface* surface = sdl->SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!surface) return;
    sdl->SDL_FillRect(surface, nullptr, sdl->SDL_MapRGB(surface->format, 0, 0, 0));  // the borders
    paint(surface, {0, 0, pixels::kWidth, pixels::kHeight});
    sdl->SDL_UpdateWindowSurface(window_);
}

// The image at the largest whole scale that fits the window, in the middle of it: a run of
// pixels of one colour in a row is one rectangle of the scale's height. A window smaller than the
// image (a tile of a tiling window manager, or no window manager at all) gets it scaled down
// whole. What is sent to the screen never leaves the window.
SDL_Rect Window::paint(SDL_Surface* surface, const pixels::Rect& r) {
    if (surface->w < pixels::kWidth || surface->h < pixels::kHeight) return paint_smaller(surface);
    const int scale = std::min(surface->w / pixels::kWidth, surface->h / pixels::kHeight);
    const int left = (surface->w - pixels::kWidth * scale) / 2, top = (surface->h - pixels::kHeight * scale) / 2;
    pixels::Rgba last{0, 0, 0, 0};
    Uint32 mapped = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w;) {
            const pixels::Rgba c = fb_.at(x, y);
            int end = x + 1;
            while (end < r.x + r.w && fb_.at(end, y) == c) ++end;
            if (!(c == last)) {
                mapped = sdl->SDL_MapRGB(surface->format, c.r, c.g, c.b);
                last = c;
            }
            SDL_Rect run{left + x * scale, top + y * scale, (end - x) * scale, scale};
            sdl->SDL_FillRect(surface, &run, mapped);
            x = end;
        }
    return {left + r.x * scale, top + r.y * scale, r.w * scale, r.h * scale};
}

// The whole image scaled down to the largest size of its shape that fits the window (at least one
// pixel), each pixel the image's pixel under it, in the middle of the window.
SDL_Rect Window::paint_smaller(SDL_Surface* surface) {
    const int w = std::max(1, std::min(surface->w, surface->h * pixels::kWidth / pixels::kHeight));
    const int h = std::max(1, std::min(surface->h, w * pixels::kHeight / pixels::kWidth));
    const int left = (surface->w - w) / 2, top = (surface->h - h) / 2;
    pixels::Rgba last{0, 0, 0, 0};
    Uint32 mapped = 0;
    for (int y = 0; y < h; ++y) {
        const int from_y = y * pixels::kHeight / h;
        for (int x = 0; x < w;) {
            const pixels::Rgba c = fb_.at(x * pixels::kWidth / w, from_y);
            int end = x + 1;
            while (end < w && fb_.at(end * pixels::kWidth / w, from_y) == c) ++end;
            if (!(c == last)) {
                mapped = sdl->SDL_MapRGB(surface->format, c.r, c.g, c.b);
                last = c;
            }
            SDL_Rect run{left + x, top + y, end - x, 1};
            sdl->SDL_FillRect(surface, &run, mapped);
            x = end;
        }
    }
    return {left, top, w, h};
}

bool Window::blinking() const { return cursor_ && visible_ && focused_ && blink_.deadline_us() >= 0; }

void Window::blink_if_due() {
    if (blinking() && blink_.tick(now_us())) redraw();
}

void Window::toggle_full_screen() {
    const bool full = sdl->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    sdl->SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    sdl->SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);  // no mouse pointer over a full screen
    show_all();
}

void Window::type(const std::string& bytes) {
    const int64_t now = now_us();
    for (char c : bytes) decoder_.feed(static_cast<uint8_t>(c), now);
}

// Closing the window is SIGTERM's end.
constexpr ExitRequest kClosed{128 + SIGTERM, SIGTERM};

void Window::handle_window_event(uint8_t event) {
    switch (event) {
        case SDL_WINDOWEVENT_CLOSE: throw kClosed;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: visible_ = false; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_EXPOSED:
            visible_ = true;
            show_all();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: show_all(); break;
        // The cursor blinks only in the window that has the keyboard; elsewhere it stands still,
        // shown.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            blink_.restart(now_us(), cursor_);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            blink_.hold();
            redraw();
            break;
        default: break;
    }
}

void Window::handle_key(const SDL_Keysym& key) {
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
        toggle_full_screen();  // Alt+Enter is no key of the program's
        swallow_text_ = false;
        return;
    }
    TerminalKey k = terminal_key(key);
    swallow_text_ = k.replaces_text;
    type(k.bytes);
}

void Window::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: throw kClosed;
        case SDL_WINDOWEVENT: handle_window_event(e.window.event); break;
        case SDL_KEYDOWN: handle_key(e.key.keysym); break;
        case SDL_TEXTINPUT:
            if (swallow_text_) {
                swallow_text_ = false;
            } else {
                type(e.text.text);
            }
            break;
        default:
            if (e.type == signal_event_) {
                if (e.user.code == SIGINT) {
                    g_break = 1;
                } else {
                    throw ExitRequest{128 + e.user.code, e.user.code};
                }
            }
            break;
    }
}

void Window::pump(Keyboard& kb, int64_t deadline_us) {
    kb_ = &kb;
    int timeout_ms = -1;  // no deadline: until an event comes
    if (deadline_us >= 0) {
        // Rounded up: the wait ends at the deadline or just after it, never before.
        const int64_t left_us = deadline_us - now_us();
        timeout_ms = left_us <= 0 ? 0 : static_cast<int>(std::min<int64_t>((left_us + 999) / 1000, INT_MAX));
    }
    SDL_Event e;
    if (sdl->SDL_WaitEventTimeout(&e, timeout_ms)) {
        handle(e);
        while (sdl->SDL_PollEvent(&e)) handle(e);  // the rest of what came, without waiting
    }
    decoder_.tick(now_us());
}

void Window::wait_key(Keyboard& kb) {
    while (kb.keys.empty() && !g_break) {
        int64_t deadline = blinking() ? blink_.deadline_us() : -1;
        if (int64_t esc = decoder_.deadline_us(); esc >= 0) deadline = deadline < 0 ? esc : std::min(deadline, esc);
        pump(kb, deadline);
        blink_if_due();
    }
}

void Window::wait_until(int64_t deadline_us, Keyboard& kb) {
    for (int64_t now = now_us(); now < deadline_us; now = now_us()) {
        int64_t until = deadline_us;
        if (int64_t esc = decoder_.deadline_us(); esc >= 0) until = std::min(until, esc);
        pump(kb, until);
    }
}

void Window::dump() const {
    const std::string part = dump_path_ + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", pixels::kWidth, pixels::kHeight);
    for (const pixels::Rgba& p : fb_.pixels()) {
        const unsigned char rgb[3] = {p.r, p.g, p.b};
        std::fwrite(rgb, 1, 3, f);
    }
    if (std::fclose(f) == 0) std::rename(part.c_str(), dump_path_.c_str());
}

}  // namespace window
