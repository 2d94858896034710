// The key decoder: what the terminal sends, and what the keyboard device gives for it.
#include <gtest/gtest.h>

#include "console/keys.h"

namespace {

using console::Event;
using console::Key;
using console::KeyDecoder;

// What one feed of bytes (then a pause long enough to settle a lone Esc) gives, as text:
// "k:ch/scan" for keys, "break", "kitty", "da".
std::string decode(const std::string& bytes, bool pause = true) {
    std::string out;
    KeyDecoder d([&](Event e, Key k) {
        if (!out.empty()) out += ' ';
        switch (e) {
            case Event::kKey: out += std::to_string(k.ch) + "/" + std::to_string(k.scan); break;
            case Event::kBreak: out += "break"; break;
            case Event::kKittyReply: out += "kitty"; break;
            case Event::kDeviceAttributes: out += "da"; break;
        }
    });
    for (char c : bytes) d.feed(static_cast<uint8_t>(c), 0);
    if (pause) d.tick(KeyDecoder::kEscTimeoutUs);
    return out;
}

TEST(KeyDecoder, KeyTable) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"letter", "a", "97/0"},
        {"Enter as CR and as LF", "\r\n", "13/28 13/28"},
        {"Backspace both ways", "\x7f\b", "8/14 8/14"},
        {"Tab", "\t", "9/15"},
        {"Esc alone after its timeout", "\x1b", "27/1"},
        {"two Escs", "\x1b\x1b", "27/1 27/1"},
        {"Hebrew alef", "\xD7\x90", "128/0"},
        {"Hebrew tav", "\xD7\xAA", "154/0"},
        {"pound sign is in the code page", "\xC2\xA3", "156/0"},
        {"an emoji is not", "\xF0\x9F\x98\x80", ""},
        {"Up, Down, Left, Right", "\x1b[A\x1b[B\x1b[D\x1b[C", "0/72 0/80 0/75 0/77"},
        {"application cursor keys", "\x1bOA\x1bOD", "0/72 0/75"},
        {"Home End PgUp PgDn Ins Del", "\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~", "0/71 0/79 0/73 0/81 0/82 0/83"},
        {"VT220 Home and End", "\x1b[1~\x1b[4~", "0/71 0/79"},
        {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "0/59 0/60 0/61 0/62"},
        {"F5 to F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         "0/63 0/64 0/65 0/66 0/67 0/68 0/133 0/134"},
        {"Alt+a and Alt+Z", "\x1b" "a\x1bZ", "0/30 0/44"},
        {"Ctrl-C", "\x03", "break"},
        {"kitty Esc and Ctrl-C", "\x1b[27u\x1b[99;5u", "27/1 break"},
        {"kitty Alt+q", "\x1b[113;3u", "0/16"},
        {"replies are not keys", "\x1b[?1u\x1b[?62;22c", "kitty da"},
        {"Shift-F3 looks like a cursor report and is nothing", "\x1b[1;2R", ""},
        {"unknown sequences give nothing", "\x1b[1;5A\x1b[99~x", "120/0"},
        {"other control bytes give nothing", "\x01\x1a", ""},
        {"Esc then Ctrl-C: both count", "\x1b\x03", "27/1 break"},
        {"a broken sequence gives way to the next key", "\x1b[1\x03", "break"},
        {"Esc O then Enter is Alt+O, then Enter", "\x1bO\r", "0/24 13/28"},
        {"Esc O then Up is Alt+O, then Up", "\x1bO\x1b[A", "0/24 0/72"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << c.name;
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAndTheEscTimeout) {
    std::vector<Key> keys;
    KeyDecoder d([&](Event, Key k) { keys.push_back(k); });
    d.feed(0x1b, 1000);
    d.tick(1000 + KeyDecoder::kEscTimeoutUs - 1);  // not yet
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(d.deadline_us(), 1000 + KeyDecoder::kEscTimeoutUs);
    d.feed('[', 20'000);
    d.feed('B', 30'000);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (Key{0, 80}));
    EXPECT_EQ(d.deadline_us(), -1);

    keys.clear();
    d.feed(0xD7, 0);  // half a Hebrew letter, then the rest in the next read
    EXPECT_TRUE(keys.empty());
    d.feed(0x91, 0);
    EXPECT_EQ(keys, (std::vector<Key>{{129, 0}}));

    keys.clear();
    d.feed(0x1b, 0);  // a lone Esc is decided by the clock, not by the next key
    d.tick(KeyDecoder::kEscTimeoutUs);
    d.feed('[', KeyDecoder::kEscTimeoutUs + 1);
    d.tick(3 * KeyDecoder::kEscTimeoutUs);
    EXPECT_EQ(keys, (std::vector<Key>{{27, 1}, {'[', 0}}));
}

}  // namespace
