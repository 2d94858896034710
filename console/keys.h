// Turns the bytes a terminal sends into the keyboard device's keys, one byte at a time, with no I/O
// inside: the time comes from outside, so a lone Esc is decided by a timeout that tests can drive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace console {

// A key as the PC keyboard gives it: a character code, and a scan code that only matters when the
// character code is 0 (cursor and function keys, Alt combinations).
struct Key {
    uint8_t ch = 0;
    uint8_t scan = 0;
    bool operator==(const Key&) const = default;
};

// What the decoder hands on: a key, Ctrl-Break, or a reply to one of the program's own queries.
enum class Event { kKey, kBreak, kKittyReply, kDeviceAttributes };

class KeyDecoder {
public:
    using Sink = std::function<void(Event, Key)>;
    static constexpr int64_t kEscTimeoutUs = 50'000;  // Esc alone: no further byte within 50 ms

    explicit KeyDecoder(Sink sink) : sink_(std::move(sink)) {}

    void feed(uint8_t byte, int64_t now_us);
    // Resolves a lone Esc (or a partial sequence) once its time is up.
    void tick(int64_t now_us);
    // The time at which tick must be called, or -1 when nothing waits.
    int64_t deadline_us() const { return pending_.empty() ? -1 : started_us_ + kEscTimeoutUs; }

private:
    void finish_escape();
    void finish_utf8();
    void emit_sequence(const std::string& seq);

    Sink sink_;
    std::string pending_;  // an escape sequence or a UTF-8 character, not yet complete
    int64_t started_us_ = 0;
};

}  // namespace console
