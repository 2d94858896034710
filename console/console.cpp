// The console operations over the screen model, the keyboard device and a backend.
#include "console/console.h"

#include <chrono>
#include <string>
#include <thread>

namespace console {
namespace {

// Tone changes and waits that follow one another within this time are chained on the previous
// one's time, so that a tone figure keeps its rhythm, and each of its tones lasts what was asked,
// whatever the writes and frames between them cost.
constexpr int64_t kChainUs = 30'000;

// How long after_interrupt lets the backend look at the signals.
constexpr int64_t kInterruptLookUs = 1'000;

// The longest entry line of READNUM; further characters are not taken.
constexpr std::size_t kMaxNumLine = 127;

Backend& backend() { return *g_console.backend; }

// The time that a tone change or a wait starts from: the previous tone change or the end of the
// previous wait when the program has only written since then, otherwise now.
int64_t clock_us() {
    int64_t now = backend().now_us();
    int64_t last = g_console.last_stamp_us;
    return (last >= 0 && now >= last && now - last < kChainUs) ? last : now;
}

void stamp_tone(int hz) {
    const int64_t at = clock_us();
    backend().speaker().tone(at, hz);
    g_console.last_stamp_us = at;
}

// One key from the keyboard device, waiting for it when none is typed yet.
Key next_key() {
    check_break();
    auto& kb = g_console.keyboard;
    FLUSH(true);
    while (kb.keys.empty()) {
        backend().wait_key(kb);
        check_break();
    }
    g_console.last_stamp_us = -1;
    Key k = kb.keys.front();
    kb.keys.pop_front();
    return k;
}

void echo(std::string_view bytes) { g_console.screen.write(bytes); }

// The line entry of READNUM: echo, Backspace, Esc, Enter.
void enter_line() {
    std::string line;
    g_console.asking = Asking::kNumber;
    for (;;) {
        Key k = next_key();
        if (k.ch == 13) {
            echo("\r\n");
            break;
        }
        if (k.ch == 8 || k.ch == 27) {  // Backspace drops one character, Esc the whole entry
            do {
                if (line.empty()) break;
                line.pop_back();
                echo("\b \b");
            } while (k.ch == 27);
            continue;
        }
        if (k.ch < 32 || line.size() >= kMaxNumLine) continue;  // extended keys and controls
        line += static_cast<char>(k.ch);
        echo(std::string_view(&line.back(), 1));
    }
    g_console.asking = Asking::kKey;
    g_console.numline = std::move(line);
    g_console.numpos = 0;
}

bool parse_number(std::string_view run, long long& value) {
    bool negative = false;
    std::size_t i = 0;
    if (!run.empty() && (run[0] == '+' || run[0] == '-')) negative = run[i++] == '-';
    if (i == run.size()) return false;
    constexpr long long kLimit = 1'000'000'000'000'000'000LL;  // saturate here; far past any range
    long long v = 0;
    for (; i < run.size(); ++i) {
        if (run[i] < '0' || run[i] > '9') return false;
        v = v > (kLimit - 9) / 10 ? kLimit : v * 10 + (run[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

void take_break() {
    g_break = 0;
    g_console.keyboard.clear();
    g_console.screen.write("^C\r\n");
    throw ExitRequest{255};
}

void START(Backend& b) {
    g_console = ConsoleState{};
    g_console.backend = &b;
    g_break = 0;
    INOUTRES = 0;
    g_console.screen.set_mode(3);
    g_console.screen.attr = 0x0E;  // the keyboard device's start-up colour in mode 3: 14 on 0
}

void TEXTMODE(int mode) {
    g_console.screen.set_mode(mode == 1 ? 1 : 2);
    g_console.screen.attr = g_console.startup_colour;
}

void CLRSCR() { g_console.screen.clear(); }

void TEXTCOLOR(int colour) {
    auto& a = g_console.screen.attr;
    a = static_cast<uint8_t>((a & 0x70) | (colour & 0x0F));
}

void TEXTBACKGROUND(int colour) {
    auto& a = g_console.screen.attr;
    a = static_cast<uint8_t>((a & 0x8F) | ((colour & 0x07) << 4));
}

void WRITE(std::string_view text) {
    check_break();
    if (g_console.screen.write(text)) g_console.bell = true;
}

void WRITE(long n) { WRITE(std::to_string(n)); }

void SOUND(int hz) {
    if (hz <= 18) return;
    stamp_tone(hz);
}

void NOSOUND() { stamp_tone(0); }

void DELAY(int ms) {
    if (ms <= 0) return;
    FLUSH(false);
    int64_t deadline = clock_us() + int64_t{ms} * 1000;
    backend().wait_until(deadline, g_console.keyboard);
    g_console.last_stamp_us = deadline;
}

char READCHAR() {
    check_break();
    auto& kb = g_console.keyboard;
    KEYBASE = 0;
    if (kb.pending_scan) {
        char c = static_cast<char>(kb.pending_scan);
        kb.pending_scan = 0;
        return c;
    }
    Key k = next_key();
    KEYBASE = k.base;
    if (k.ch != 0) return static_cast<char>(k.ch);
    kb.pending_scan = k.scan;
    return 27;
}

long long READNUM() {
    check_break();
    auto& s = g_console;
    for (;;) {
        while (s.numpos < s.numline.size() && static_cast<uint8_t>(s.numline[s.numpos]) <= 32) ++s.numpos;
        if (s.numpos < s.numline.size()) break;
        enter_line();
    }
    std::size_t start = s.numpos;
    while (s.numpos < s.numline.size() && static_cast<uint8_t>(s.numline[s.numpos]) > 32) ++s.numpos;
    long long value = 0;
    if (!parse_number(std::string_view(s.numline).substr(start, s.numpos - start), value)) {
        INOUTRES = kNotANumber;
        s.numline.clear();  // the rest of a line that held no number is dropped
        s.numpos = 0;
        return 0;
    }
    return value;
}

void after_interrupt() {
    check_break();
    // A wait of its own: the backend looks at the signals that arrived; one that ends the program
    // throws. The millisecond only makes sure that the backend looks at least once.
    if (g_console.backend) backend().wait_until(backend().now_us() + kInterruptLookUs, g_console.keyboard);
}

void idle_ms(int ms) {
    if (!g_console.backend) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    check_break();
    backend().wait_until(backend().now_us() + int64_t{ms} * 1000, g_console.keyboard);
    check_break();
}

void FLUSH(bool waiting_for_key) {
    auto& kb = g_console.keyboard;
    const int bells = (g_console.bell ? 1 : 0) + kb.beeps_owed;
    g_console.bell = false;
    kb.beeps_owed = 0;
    backend().present(g_console.screen, kb, waiting_for_key, bells);
}

}  // namespace console
