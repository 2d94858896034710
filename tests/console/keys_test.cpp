// The key decoder: what the terminal sends, and what the keyboard device gives for it.
#include <gtest/gtest.h>

#include "console/keys.h"

namespace {

using console::Event;
using console::Key;
using console::KeyDecoder;

// What one feed of bytes (then a pause long enough to settle a lone Esc) gives, as text:
// "ch/scan" for keys, "break", "kitty", "da", "sync".
std::string decode(const std::string& bytes, bool pause = true) {
    std::string out;
    // The callback writes to out by reference, so out is declared first and outlives the decoder.
    // A space goes before each event but the first.
    KeyDecoder d([&](Event e, Key k) {
        if (!out.empty()) out += ' ';
        switch (e) {
            case Event::kKey: out += std::to_string(k.ch) + "/" + std::to_string(k.scan); break;
            case Event::kBreak: out += "break"; break;
            case Event::kKittyReply: out += "kitty"; break;
            case Event::kDeviceAttributes: out += "da"; break;
            case Event::kSyncOutput: out += "sync"; break;
        }
    });
    // All bytes carry time 0, so no timeout can pass between them; what a sequence gives here
    // depends on its bytes alone.
    for (char c : bytes) d.feed(static_cast<uint8_t>(c), 0);
    // One tick at exactly the timeout settles whatever is still open: a lone Esc becomes a key,
    // and an unterminated string is given up.
    if (pause) d.tick(KeyDecoder::kEscTimeoutUs);
    return out;
}

TEST(KeyDecoder, KeyTable) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // A text key gives its code page byte with scan 0: alef, bytes D7 90, is 128/0. A key without
    // text gives ch 0 and a scan code, as Up gives 0/72, while Enter, Tab, Backspace and Esc carry
    // both. Characters outside the code page give no event. When a byte cannot continue a sequence
    // it is still decoded itself: after Esc [ 1, Ctrl-C drops the unfinished part and gives the
    // break. Literals such as "\x1b" "a" are split because a hex escape would take the a as one
    // more digit.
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
        {"Alt+a and Alt+Z",
         "\x1b"
         "a\x1bZ",
         "0/30 0/44"},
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

// Terminal replies and reports, typed between two keys: none of their bytes is a key, and the
// keys around them come through.
TEST(KeyDecoder, RepliesAndReportsAreSwallowedWhole) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // These bytes fill a string up to its limit, so in the last case the a after them is the first
    // byte to count as a key again.
    const std::string too_long = std::string(KeyDecoder::kMaxStringBytes, 'x');
    // The a and b around a reply catch both kinds of mistake: a reply byte leaking out as a key,
    // and a key swallowed with the reply. An X10 mouse report takes exactly three bytes after Esc
    // [ M whatever they are, so 1, CR and Esc vanish and only b (98/0) is left. For mode 2026,
    // states 1 and 2 give "sync" while 0 and 4 give nothing. A C1 control arrives as two UTF-8
    // bytes: C2 9D is U+009D, which opens an OSC as Esc ] does.
    const Case cases[] = {
        {"OSC 11 colour reply ended by BEL",
         "a\x1b]11;rgb:0000/0000/0000\x07"
         "b",
         "97/0 98/0"},
        {"OSC 11 colour reply ended by ST", "a\x1b]11;rgb:ffff/ffff/ffff\x1b\\b", "97/0 98/0"},
        {"OSC with UTF-8 in it (a window title)", "a\x1b]l\xD7\xA9\xD7\x9C\x1b\\b", "97/0 98/0"},
        {"DCS reply (DECRQSS), not Alt+P", "a\x1bP1$r0m\x1b\\b", "97/0 98/0"},
        {"APC reply (kitty graphics)", "a\x1b_Gi=1;OK\x1b\\b", "97/0 98/0"},
        {"PM string", "a\x1b^private\x1b\\b", "97/0 98/0"},
        {"SOS string, not Alt+X", "a\x1bXstart of string\x1b\\b", "97/0 98/0"},
        {"X10 mouse report", "a\x1b[M !!b", "97/0 98/0"},
        {"X10 mouse report far out (bytes above 0x7F)",
         "a\x1b[M\xE3\xFF\x80"
         "b",
         "97/0 98/0"},
        {"X10 mouse report whose bytes look like keys",
         "\x1b[M1\r\x1b"
         "b",
         "98/0"},
        {"SGR mouse press and release",
         "a\x1b[<0;10;5M\x1b[<0;10;5m"
         "b",
         "97/0 98/0"},
        {"synchronized output: set", "\x1b[?2026;1$y", "sync"},
        {"synchronized output: reset, which is there too", "\x1b[?2026;2$y", "sync"},
        {"synchronized output unknown",
         "a\x1b[?2026;0$y"
         "b",
         "97/0 98/0"},
        {"synchronized output permanently off", "\x1b[?2026;4$y", ""},
        {"another mode's DECRQM reply", "\x1b[?7;1$y", ""},
        {"C1 OSC and ST as UTF-8",
         "a\xC2\x9D"
         "11;rgb:0/0/0\xC2\x9C"
         "b",
         "97/0 98/0"},
        {"C1 DCS as UTF-8, ended by Esc \\",
         "a\xC2\x90"
         "1$r0m\x1b\\b",
         "97/0 98/0"},
        {"C1 APC as UTF-8, ended by BEL",
         "a\xC2\x9F"
         "Gi=1;OK\x07"
         "b",
         "97/0 98/0"},
        {"C1 CSI as UTF-8",
         "\xC2\x9B"
         "A\xC2\x9B"
         "?2026;2$y",
         "0/72 sync"},
        {"C1 DCS alone is not Alt+P", "\xC2\x90", ""},
        {"other C1 controls are nothing",
         "a\xC2\x84\xC2\x9C"
         "b",
         "97/0 98/0"},
        {"Esc P alone is still Alt+P, Esc X Alt+X", "\x1bP", "0/25"},
        {"Esc X then Enter: Alt+X, then Enter", "\x1bX\r", "0/45 13/28"},
        {"Esc P then Up: Alt+P, then Up", "\x1bP\x1b[A", "0/25 0/72"},
        {"Ctrl-C inside an unterminated string ends it and counts", "\x1b]11;rgb\x03x", "break 120/0"},
        {"Esc inside an unterminated string begins the next key", "\x1b]11;rgb\x1b[A", "0/72"},
        {"unterminated: given up at the Esc timeout", "a\x1b]11;rgb:0000/00", "97/0"},
        {"unterminated: given up at its length limit", "\x1b]" + too_long + "ab", "97/0 98/0"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << c.name;
}

// The same kinds of replies split across reads, as a terminal's write may arrive in pieces; a read
// comes at its time in microseconds, and the decoder is ticked as the terminal backend ticks it.
TEST(KeyDecoder, RepliesSplitAcrossReads) {
    struct Read {
        // All bytes of one read share this time, and the reads of a case must be in rising order,
        // since the decoder's clock follows them.
        int64_t at_us;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::string want;
    };
    // The wait runs from the start of a sequence and later bytes do not renew it. In the
    // unterminated DCS, "0m" at 49,000 is still swallowed, but b at 60,000 is a key; a wait begun
    // again at 49,000 would have swallowed b too. The Alt+P case marks the other side: by 50,000
    // the wait is over, so Esc P has become 0/25 and p is a key of its own.
    const Case cases[] = {
        {"DCS in three pieces", {{0, "a\x1bP1$"}, {10'000, "r0m\x1b"}, {20'000, "\\b"}}, "97/0 98/0"},
        {"OSC after a lone Esc byte", {{0, "\x1b"}, {5'000, "]11;rgb:1/2/3\x07"}, {6'000, "b"}}, "98/0"},
        {"APC split inside its ST", {{0, "\x1b_Gi=1;OK\x1b"}, {1'000, "\\"}, {2'000, "b"}}, "98/0"},
        {"X10 mouse report in pieces", {{0, "\x1b[M"}, {3'000, " !"}, {4'000, "!b"}}, "98/0"},
        {"DECRQM reply in pieces", {{0, "\x1b[?2026;"}, {2'000, "2$y"}}, "sync"},
        {"C1 ST split between its two UTF-8 bytes",
         {{0, "\xC2\x9D"
              "11;x\xC2"},
          {1'000, "\x9C"
                  "b"}},
         "98/0"},
        {"unterminated DCS: keys after the timeout count", {{0, "\x1bP1$r"}, {49'000, "0m"}, {60'000, "b"}}, "98/0"},
        {"unterminated OSC: a key typed later counts", {{0, "a\x1b]11;rgb:0000/00"}, {400'000, "b"}}, "97/0 98/0"},
        {"Esc P with nothing after it in time is Alt+P", {{0, "\x1bP"}, {50'000, "p"}}, "0/25 112/0"},
    };
    for (const Case& c : cases) {
        std::string out;
        KeyDecoder d([&](Event e, Key k) {
            if (!out.empty()) out += ' ';
            // Whatever is not a sync is written as a key, so an unwanted break or other reply
            // would also show up as a mismatch.
            out += e == Event::kSyncOutput ? "sync" : std::to_string(k.ch) + "/" + std::to_string(k.scan);
        });
        for (const Read& r : c.reads) {
            d.tick(r.at_us);  // a deadline that passed before this read
            for (char ch : r.bytes) d.feed(static_cast<uint8_t>(ch), r.at_us);
            // A tick at the time of the read itself must not settle what has just begun: the Esc
            // at 0 has to stay open for the ] that comes at 5,000.
            d.tick(r.at_us);
        }
        // One full timeout after the last read, nothing can still be waiting, so a sequence left
        // open by the final bytes is settled before the comparison.
        d.tick(c.reads.back().at_us + KeyDecoder::kEscTimeoutUs);
        EXPECT_EQ(out, c.want) << c.name;
        // -1 means that no deadline is set; any other value would show a decoder still holding
        // part of a sequence.
        EXPECT_EQ(d.deadline_us(), -1) << c.name;
    }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAndTheEscTimeout) {
    std::vector<Key> keys;
    // The kind of event is ignored, so every event lands in keys and an unexpected one breaks the
    // counts below.
    KeyDecoder d([&](Event, Key k) { keys.push_back(k); });
    d.feed(0x1b, 1000);
    d.tick(1000 + KeyDecoder::kEscTimeoutUs - 1);  // not yet
    EXPECT_TRUE(keys.empty());
    // The deadline is a point on the caller's clock, not a remaining time, and it is counted from
    // the Esc fed at 1000.
    EXPECT_EQ(d.deadline_us(), 1000 + KeyDecoder::kEscTimeoutUs);
    // The other two bytes of Down arrive inside the wait, so the Esc that opened it never comes
    // out as a key.
    d.feed('[', 20'000);
    d.feed('B', 30'000);
    // This one has to stop the test on failure, since the next line reads keys[0].
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (Key{0, 80}));
    EXPECT_EQ(d.deadline_us(), -1);

    keys.clear();
    d.feed(0xD7, 0);  // half a Hebrew letter, then the rest in the next read
    EXPECT_TRUE(keys.empty());
    // D7 91 is bet, the letter after alef, and so 129 where alef is 128.
    d.feed(0x91, 0);
    EXPECT_EQ(keys, (std::vector<Key>{{129, 0}}));

    keys.clear();
    d.feed(0x1b, 0);  // a lone Esc is decided by the clock, not by the next key
    d.tick(KeyDecoder::kEscTimeoutUs);
    d.feed('[', KeyDecoder::kEscTimeoutUs + 1);
    // By now the Esc has been settled, so the [ fed one microsecond later is an ordinary key and
    // not the start of a sequence. This last tick must add nothing.
    d.tick(3 * KeyDecoder::kEscTimeoutUs);
    EXPECT_EQ(keys, (std::vector<Key>{{27, 1}, {'[', 0}}));
}

}  // namespace

// The kitty protocol's form for every key, with the base layout's key beside it: each key gives
// the device what its plain form gives, and the Latin letter on its place.
TEST(KeyDecoder, KittyFormOfEveryKeyCarriesTheBaseLayoutLetter) {
    struct Case {
        const char* name;
        const char* bytes;
        // The third value is the Latin capital on the key's place; entries with two values leave
        // it at its default.
        std::vector<Key> want;  // with their base letters
        int breaks = 0;
    };
    // The first field is key:shifted:base and the second is one plus the modifier bits, so 2 is
    // Shift, 5 Ctrl, 65 Caps Lock and 129 Num Lock. In 1513::97 the key is shin, with no shifted
    // form, on the place of a: ch is 0x99 and the letter is 'A'. The code page has no character
    // for 1092, so the base key 97 supplies ch as well. Ctrl-C is also found by the base key,
    // which is why 1489::99 with Ctrl breaks on a Hebrew layout.
    const Case cases[] = {
        {"a letter", "\x1b[97u", {{'a', 0, 'A'}}},
        {"shifted, by the shifted key", "\x1b[97:65;2u", {{'A', 0, 'A'}}},
        {"shifted, without it", "\x1b[100;2u", {{'D', 0, 'D'}}},
        {"shin on the A key of a Hebrew layout", "\x1b[1513::97u", {{0x99, 0, 'A'}}},
        {"nun on the B key", "\x1b[1504::98u", {{0x90, 0, 'B'}}},
        {"a layout the code page lacks: the key's place",
         "\x1b[1092::97u\x1b[1060:1060:97;2u",
         {{'a', 0, 'A'}, {'A', 0, 'A'}}},
        {"a digit has no letter", "\x1b[52u", {{'4', 0, 0}}},
        {"Enter, Tab, Backspace", "\x1b[13u\x1b[9u\x1b[127u", {{13, 28}, {9, 15}, {8, 14}}},
        {"Caps Lock and Num Lock change nothing", "\x1b[98;65u\x1b[98;129u", {{'b', 0, 'B'}, {'b', 0, 'B'}}},
        {"Ctrl-C on either layout", "\x1b[99;5u\x1b[1489::99;5u", {}, 2},
        {"Ctrl with another key, a Shift key alone: nothing", "\x1b[120;5u\x1b[57441u\x1b[57441;2u", {}},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys;
        int breaks = 0;
        KeyDecoder d([&](Event e, Key k) {
            if (e == Event::kKey) keys.push_back(k);
            // Breaks are counted apart from keys, so a Ctrl-C that also left a key behind would
            // fail the comparison of keys.
            breaks += e == Event::kBreak;
        });
        // No tick follows, because each of these sequences is complete with its final u and must
        // give its key without waiting for the clock. The loop stops at the first zero byte, so a
        // case cannot contain one.
        for (const char* p = c.bytes; *p; ++p) d.feed(static_cast<uint8_t>(*p), 0);
        EXPECT_EQ(keys, c.want) << c.name;
        EXPECT_EQ(breaks, c.breaks) << c.name;
    }
}
