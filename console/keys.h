// Turns the bytes a terminal sends into the keyboard device's keys, one byte at a time, with no I/O
// inside: the time comes from outside, so a lone Esc is decided by a timeout that tests can drive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace console {

// A key as the PC keyboard gives it: a character code, and a scan code that only matters when the
// character code is 0 (cursor and function keys, Alt combinations).
struct Key {
    uint8_t ch = 0;
    uint8_t scan = 0;
    // The Latin letter ('A' to 'Z') on the key's place in the base layout, when the terminal
    // says it (the kitty keyboard protocol's alternate keys); 0 when it does not.
    uint8_t base = 0;
    bool operator==(const Key&) const = default;
};

// What the decoder hands on: a key, Ctrl-Break, or a reply to one of the program's own queries
// (the kitty keyboard protocol's flags, the device attributes, and a yes to synchronized output).
enum class Event { kKey, kBreak, kKittyReply, kDeviceAttributes, kSyncOutput };

class KeyDecoder {
public:
    using Sink = std::function<void(Event, Key)>;
    static constexpr int64_t kEscTimeoutUs = 50'000;  // Esc alone: no further byte within 50 ms
    // A control string (OSC, DCS, APC, PM, SOS) that has not ended within the Esc timeout or
    // within this many bytes is given up, and what follows is taken as keys again.
    static constexpr int kMaxStringBytes = 1024;

    explicit KeyDecoder(Sink sink) : sink_(std::move(sink)) {}

    void feed(uint8_t byte, int64_t now_us);
    // Resolves a lone Esc (or a partial sequence) once its time is up.
    void tick(int64_t now_us);
    // The time at which tick must be called, or -1 when nothing waits.
    int64_t deadline_us() const { return state_ == State::kGround ? -1 : started_us_ + kEscTimeoutUs; }

private:
    // Where the decoder stands between two bytes.
    enum class State : uint8_t {
        kGround,  // nothing pending
        kUtf8,    // inside a UTF-8 character
        kEscape,  // after Esc
        kSs3,     // after Esc O: one final byte
        kCsi,     // after CSI: parameters, intermediates, one final byte
        kMouse,   // after CSI M: the three bytes of an X10 mouse report
        kString,  // inside a control string, up to its terminator
    };

    // One function for each state, each taking the next byte.
    void ground(uint8_t byte, int64_t now_us);
    void utf8(uint8_t byte, int64_t now_us);
    void escape(uint8_t byte, int64_t now_us);
    void ss3(uint8_t byte, int64_t now_us);
    void csi(uint8_t byte, int64_t now_us);
    void mouse();
    void control_string(uint8_t byte, int64_t now_us);

    void begin(State state, int64_t now_us);        // a new sequence starts with this byte
    void enter(State state, std::string_view seq);  // the sequence goes on as seq, in state
    void append(uint8_t byte);
    bool introduce(uint8_t byte, bool after_esc);
    void begin_string(uint8_t alt_letter);
    void leave_string();
    void emit_csi();
    void emit(Event event, Key key = {}) { sink_(event, key); }
    void restart() { state_ = State::kGround; }

    Sink sink_;
    State state_ = State::kGround;
    int64_t started_us_ = 0;      // when the pending sequence began
    std::array<char, 32> seq_{};  // the pending sequence's bytes (CSI, SS3, UTF-8)
    uint8_t seq_len_ = 0;
    bool seq_overflow_ = false;  // a CSI longer than seq_: taken for nothing once it ends
    uint8_t left_ = 0;           // bytes still to come: of a UTF-8 character or a mouse report
    int string_bytes_ = 0;       // of the control string so far
    bool string_c2_ = false;     // the string's last byte was 0xC2, the first of a UTF-8 C1 control
    // The letter whose Alt combination Esc and it make, if nothing follows them (Esc O, Esc P,
    // Esc X); 0 when the sequence did not begin with Esc.
    uint8_t alt_letter_ = 0;
};

}  // namespace console
