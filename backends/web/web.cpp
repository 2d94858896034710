// The page backend's C++ side: frames into the canvas, keys through the key decoder, waits that
// hand control back to the browser. Each call into the browser is one line of JavaScript into
// Module.web (web.js).
#include "backends/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "console/console.h"
#include "console/keyboard.h"

namespace web {
namespace {

// What a wait in the browser ended on (web.js gives the same numbers).
enum Woken { kTimeUp = 0, kKeyTyped = 1, kRestartAsked = 2 };

// clang-format off
EM_JS(double, js_now_us, (), { return performance.now() * 1000; });
EM_JS(int, js_take_keys, (uint8_t* out, int capacity), { return Module.web.takeKeys(out, capacity); });
// Resolves on the first of: a key typed (at once if one waits), timeout_ms passed (never when
// negative), the page asking for a restart.
EM_ASYNC_JS(int, js_wait_key, (double timeout_ms), { return await Module.web.waitKey(timeout_ms); });
EM_ASYNC_JS(int, js_sleep_until, (double deadline_us), { return await Module.web.sleepUntil(deadline_us); });
EM_ASYNC_JS(int, js_await_start, (), { return await Module.web.awaitStart(); });
EM_JS(void, js_show, (const void* rgba, int x, int y, int w, int h), { Module.web.show(rgba, x, y, w, h); });
// asking: what the wait asks for (console::Asking), so that the page shows the keys to tap.
EM_JS(void, js_key_wait, (int waiting, int asking), { Module.web.keyWait(waiting, asking); });
EM_JS(void, js_tone, (double at_us, int hz), { Module.web.tone(at_us, hz); });
EM_JS(void, js_ended, (int code, const char* problems), { Module.web.ended(code, UTF8ToString(problems)); });
// clang-format on

// The bank folders in the page's file system: the one built in, and the one the page wrote from
// a bank it fetched or a teacher opened (web.js writes it there).
constexpr const char* kBankDirs[] = {"/bank", "/opened"};

const console::Screen* g_shown = nullptr;  // the screen of the page's last frame

// For the page's tests, in a build with the test hooks: the keyboard device's codes of the keys
// decoded since the tests last looked ("ch:scan" each, or "break"), at most a few hundred.
#ifdef LURMETA_TEST_HOOKS
std::string g_decoded;
void note_decoded(const std::string& key) {
    if (g_decoded.size() < 4096) g_decoded += key + " ";
}
#else
void note_decoded(const std::string&) {}
#endif

}  // namespace

// The screen as the page last showed it, in the golden screens' format: the page reads it out.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lurmeta_screen_dump() {
    static std::string dump;
    dump = g_shown ? g_shown->dump() : "";
    return dump.c_str();
}

#ifdef LURMETA_TEST_HOOKS
extern "C" EMSCRIPTEN_KEEPALIVE const char* lurmeta_keys_decoded() {
    static std::string keys;
    keys = std::move(g_decoded);
    g_decoded.clear();
    return keys.c_str();
}
#endif

void PageSpeaker::tone(int64_t at_us, int hz) { js_tone(static_cast<double>(at_us), hz); }

Page::Page()
    : decoder_([this](console::Event e, console::Key k) {
          if (e == console::Event::kBreak) {
              console::g_break = 1;
              note_decoded("break");
          } else if (e == console::Event::kKey) {
              if (kb_) kb_->type(k);
              note_decoded(std::to_string(k.ch) + ":" + std::to_string(k.scan));
          }
      }) {}

int64_t Page::now_us() { return static_cast<int64_t>(js_now_us()); }

void Page::take_keys(console::Keyboard& kb) {
    kb_ = &kb;
    std::array<uint8_t, 256> bytes;
    int n = 0;
    do {
        n = js_take_keys(bytes.data(), static_cast<int>(bytes.size()));
        const int64_t now = now_us();
        for (int i = 0; i < n; ++i) decoder_.feed(bytes[static_cast<std::size_t>(i)], now);
    } while (n == static_cast<int>(bytes.size()));
    decoder_.tick(now_us());
}

void Page::draw() {
    g_shown = screen_;
    if (!screen_) return;
    pixels::Rect r = framebuffer_.draw(*screen_, cursor_shown_, blink_.on());
    if (!r.empty()) js_show(framebuffer_.pixels().data(), r.x, r.y, r.w, r.h);
}

void Page::present(const console::Screen& screen, console::Keyboard& kb, bool waiting_for_key, int) {
    // The bell has no sound of its own on the page: a key the full keyboard drops goes silently.
    screen_ = &screen;
    cursor_shown_ = waiting_for_key;
    blink_.restart(now_us(), waiting_for_key);
    draw();
    take_keys(kb);
}

void Page::wait_key(console::Keyboard& kb) {
    take_keys(kb);
    if (kb.keys.empty() && !console::g_break) js_key_wait(1, static_cast<int>(console::g_console.asking));
    // Each turn waits for the browser to wake the program: a key, the cursor's next turn, or the
    // end of a half-typed key sequence. Nothing runs in between.
    while (kb.keys.empty() && !console::g_break) {
        int64_t until_us = blink_.deadline_us();
        if (int64_t d = decoder_.deadline_us(); d >= 0) until_us = until_us < 0 ? d : std::min(until_us, d);
        const double timeout_ms =
            until_us < 0 ? -1.0 : static_cast<double>(std::max<int64_t>(0, until_us - now_us())) / 1000.0;
        if (js_wait_key(timeout_ms) == kRestartAsked) throw Restart{};
        if (blink_.tick(now_us())) draw();
        take_keys(kb);
    }
    js_key_wait(0, 0);
}

void Page::wait_until(int64_t deadline_us, console::Keyboard& kb) {
    if (js_sleep_until(static_cast<double>(deadline_us)) == kRestartAsked) throw Restart{};
    take_keys(kb);
}

std::string Page::await_start() {
    const int bank = js_await_start();
    framebuffer_.invalidate();  // the canvas may show anything: the next frame is drawn whole
    screen_ = nullptr;
    return kBankDirs[std::clamp(bank, 0, 1)];
}

void Page::ended(const console::Screen& screen, int code, const std::vector<std::string>& problems) {
    screen_ = &screen;
    cursor_shown_ = false;
    draw();
    std::string text;
    for (const std::string& p : problems) text += p + "\n";
    js_ended(code, text.c_str());
}

}  // namespace web
