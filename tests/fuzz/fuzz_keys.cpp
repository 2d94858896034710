// Fuzz target for the key decoder: arbitrary terminal bytes at arbitrary times checked against
// what the decoder promises, and keys typed back to back checked against the same keys typed apart.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tests/fuzz/harness.h"

namespace {

using console::Event;
using console::Key;
using console::KeyDecoder;
using fuzz::require;

constexpr int64_t kTimeoutUs = KeyDecoder::kEscTimeoutUs;

struct Got {
    Event event;
    Key key;
    bool operator==(const Got&) const = default;
};

// The scan codes that a key with character code 0 may carry: cursor and editing keys, F1 to F12,
// and the letter keys (Alt+letter).
constexpr auto kExtendedScans = [] {
    std::array<bool, 256> ok{};
    for (int scan : {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 133, 134}) ok[scan] = true;
    for (int scan = 59; scan <= 68; ++scan) ok[scan] = true;
    for (int scan :
         {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50})
        ok[scan] = true;
    return ok;
}();

// What the keyboard device may be given: a key is a character (printable, code page 862, or one of
// Enter, Backspace, Tab and Esc) or a character code 0 with a scan code; the other events carry none.
void check_event(const Got& g) {
    if (g.event != Event::kKey) {
        require(g.key == Key{}, "Ctrl-Break and replies carry no key");
        return;
    }
    uint8_t ch = g.key.ch;
    require(ch != 0 || g.key.scan != 0, "a key has a character code or a scan code");
    if (ch == 0) require(kExtendedScans[g.key.scan], "an extended key has a scan code of the key table");
    bool control = ch != 0 && (ch < 0x20 || ch == 0x7F);
    require(!control || ch == 8 || ch == 9 || ch == 13 || ch == 27,
            "the only control characters given are Backspace, Tab, Enter and Esc");
}

// The input as bytes at their times, as a terminal sends them: each byte is sent as is, except
// that 0xFF (which UTF-8 never holds) followed by g is a pause of g ms. The decoder is ticked
// whenever its deadline passes, as the terminal backend does, and also early, which must change
// nothing.
void bytes_at_their_times(std::string_view input) {
    std::vector<Got> got;
    KeyDecoder d([&](Event e, Key k) { got.push_back({e, k}); });
    int64_t now_us = 0;

    auto settle = [&] {
        int64_t deadline = d.deadline_us();
        if (deadline < 0) return;
        std::size_t before = got.size();
        d.tick(deadline - 1);
        require(got.size() == before && d.deadline_us() == deadline, "a tick before the deadline does nothing");
        if (deadline > now_us) return;
        d.tick(deadline);
        require(d.deadline_us() == -1, "at its deadline nothing is left pending");
        require(got.size() <= before + 1, "a deadline settles at most one key");
    };

    for (std::size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<uint8_t>(input[i]);
        if (byte == fuzz::kStepEnd && i + 1 < input.size()) {
            now_us += static_cast<uint8_t>(input[++i]) * int64_t{1000};
            settle();
            continue;
        }
        settle();
        int64_t deadline_before = d.deadline_us();
        std::size_t before = got.size();
        d.feed(byte, now_us);
        int64_t deadline = d.deadline_us();
        require(got.size() <= before + 2, "one byte gives at most two events");
        require(deadline == -1 || deadline == deadline_before || deadline == now_us + kTimeoutUs,
                "a byte keeps the deadline, clears it, or starts one timeout from now");
        if (deadline_before == -1 && byte >= 0x20 && byte < 0x7F) {
            require(got.size() == before + 1 && got.back() == Got{Event::kKey, {byte, 0}} && deadline == -1,
                    "a printable byte on its own is that character at once");
        }
    }
    now_us += kTimeoutUs;
    settle();
    require(d.deadline_us() == -1, "nothing stays pending once the time is up");
    for (const Got& g : got) check_event(g);
}

// The input as keys typed: each input byte picks a key from this list (what terminals send for
// it) and, with its top bit, whether a pause follows. Keys typed back to back in one read must
// decode as the same keys typed apart.
constexpr std::string_view kTyped[] = {
    "a",
    "Z",
    "7",
    " ",
    "~",
    "[",
    "O",
    "\xD7\x90",
    "\xD7\xAA",
    "\xC2\xA3",
    "\xE2\x96\x88",  // alef, tav, pound, full block
    "\xF0\x9F\x98\x80",
    "\xE2\x98\xBA",  // an emoji, a smiley: not in the code page
    "\r",
    "\n",
    "\x7f",
    "\b",
    "\t",
    "\x03",
    "\x01",
    "\x1b",  // Esc alone
    "\x1b[27u",
    "\x1b[13u",
    "\x1b[127u",
    "\x1b[99;5u",
    "\x1b[A",
    "\x1bOB",
    "\x1b[C",
    "\x1bOD",
    "\x1b[H",
    "\x1bOF",
    "\x1b[1~",
    "\x1b[4~",
    "\x1b[5~",
    "\x1b[6~",
    "\x1b[2~",
    "\x1b[3~",
    "\x1bOP",
    "\x1b[12~",
    "\x1b[15~",
    "\x1b[21~",
    "\x1b[23~",
    "\x1b[24~",
    "\x1b"
    "a",
    "\x1bZ",
    "\x1bO",        // Alt+a, Alt+Z, Alt+O
    "\x1b[113;3u",  // kitty Alt+q
    "\x1b[?1u",
    "\x1b[?62;22c",  // replies to the program's queries
    "\x1b[?2026;2$y",
    "\x1b[?2026;0$y",
    "\x1b[1;2R",
    "\x1b[1;5A",
    "\x1b[200~",  // sequences the program has no use for
    "\x1b]11;rgb:0000/0000/0000\x07",
    "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",  // control strings
    "\x1bP1$r0m\x1b\\",
    "\x1b_Gi=1;OK\x1b\\",
    "\x1b^pm\x1b\\",
    "\x1bXsos\x1b\\",
    "\xC2\x9D"
    "2;title\xC2\x9C",
    "\xC2\x90"
    "1$r0m\x07",
    "\xC2\x9B"
    "A",  // C1 forms as UTF-8
    "\x1b[M !!",
    "\x1b[M\xE3\xFF\x80",
    "\x1b[<0;10;5M",  // mouse reports
    "\x1bP",
    "\x1bX",  // Alt+P, Alt+X
};
constexpr std::size_t kTypedCount = std::size(kTyped);

// Keys that only time completes, and the bytes that may still continue them: after Esc alone any
// printable byte (Esc then a letter is Alt+letter); after Esc O any printable byte (some terminals
// put a parameter between O and the final byte); after Esc P and Esc X, which begin control
// strings, any printable byte or UTF-8. Such a key is followed by a pause when the next key begins
// with one of those bytes, as a person cannot type them faster than the terminal sends.
bool may_continue(std::string_view key, uint8_t next_first) {
    bool printable = next_first >= 0x20 && next_first < 0x7F;
    if (key == "\x1b" || key == "\x1bO") return printable;
    if (key == "\x1bP" || key == "\x1bX") return printable || next_first >= 0x80;
    return false;
}

void keys_back_to_back(std::string_view input) {
    std::vector<Got> together, apart;
    KeyDecoder t([&](Event e, Key k) { together.push_back({e, k}); });
    KeyDecoder a([&](Event e, Key k) { apart.push_back({e, k}); });
    int64_t together_us = 0, apart_us = 0;  // keys typed together share one instant
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto pick = static_cast<uint8_t>(input[i]);
        std::string_view key = kTyped[(pick & 0x7F) % kTypedCount];
        for (char c : key) {
            t.feed(static_cast<uint8_t>(c), together_us);
            a.feed(static_cast<uint8_t>(c), apart_us);
        }
        bool pause = pick & 0x80;
        if (!pause && i + 1 < input.size()) {
            std::string_view next = kTyped[(static_cast<uint8_t>(input[i + 1]) & 0x7F) % kTypedCount];
            pause = may_continue(key, static_cast<uint8_t>(next[0]));
        }
        apart_us += kTimeoutUs;
        a.tick(apart_us);
        if (pause) {
            together_us += kTimeoutUs;
            t.tick(together_us);
        }
    }
    t.tick(together_us + kTimeoutUs);
    a.tick(apart_us + kTimeoutUs);
    require(together == apart, "keys typed back to back decode as the same keys typed apart");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::as_text(data, size);
    bytes_at_their_times(input);
    keys_back_to_back(input);
    return 0;
}
