// The key table and the byte-by-byte decoder behind the keyboard device.
#include "console/keys.h"

#include <string_view>

#include "console/codepage.h"

namespace console {
namespace {

// Every sequence a terminal may send for a key, grouped by kind. Character code 0 with a scan
// code is how the PC keyboard gives cursor and function keys.
struct Entry {
    std::string_view bytes;
    Event event;
    Key key;
};

constexpr Key ext(uint8_t scan) { return {0, scan}; }

constexpr Entry kKeyTable[] = {
    // Single bytes with a meaning of their own.
    {"\r", Event::kKey, {13, 28}},
    {"\n", Event::kKey, {13, 28}},
    {"\x7f", Event::kKey, {8, 14}},
    {"\b", Event::kKey, {8, 14}},
    {"\t", Event::kKey, {9, 15}},
    {"\x1b", Event::kKey, {27, 1}},  // Esc alone, once its timeout has passed
    {"\x03", Event::kBreak, {}},     // Ctrl-C is Ctrl-Break

    // The kitty keyboard protocol's forms (first flag: unambiguous Esc).
    {"\x1b[27u", Event::kKey, {27, 1}},
    {"\x1b[13u", Event::kKey, {13, 28}},
    {"\x1b[9u", Event::kKey, {9, 15}},
    {"\x1b[127u", Event::kKey, {8, 14}},
    {"\x1b[99;5u", Event::kBreak, {}},

    // Cursor keys, normal and application mode.
    {"\x1b[A", Event::kKey, ext(72)}, {"\x1bOA", Event::kKey, ext(72)},
    {"\x1b[B", Event::kKey, ext(80)}, {"\x1bOB", Event::kKey, ext(80)},
    {"\x1b[C", Event::kKey, ext(77)}, {"\x1bOC", Event::kKey, ext(77)},
    {"\x1b[D", Event::kKey, ext(75)}, {"\x1bOD", Event::kKey, ext(75)},

    // Editing keys: xterm, VT220 and rxvt spellings.
    {"\x1b[H", Event::kKey, ext(71)}, {"\x1bOH", Event::kKey, ext(71)},
    {"\x1b[1~", Event::kKey, ext(71)}, {"\x1b[7~", Event::kKey, ext(71)},
    {"\x1b[F", Event::kKey, ext(79)}, {"\x1bOF", Event::kKey, ext(79)},
    {"\x1b[4~", Event::kKey, ext(79)}, {"\x1b[8~", Event::kKey, ext(79)},
    {"\x1b[5~", Event::kKey, ext(73)}, {"\x1b[6~", Event::kKey, ext(81)},
    {"\x1b[2~", Event::kKey, ext(82)}, {"\x1b[3~", Event::kKey, ext(83)},

    // Function keys.
    {"\x1bOP", Event::kKey, ext(59)}, {"\x1b[11~", Event::kKey, ext(59)},
    {"\x1bOQ", Event::kKey, ext(60)}, {"\x1b[12~", Event::kKey, ext(60)},
    {"\x1bOR", Event::kKey, ext(61)}, {"\x1b[13~", Event::kKey, ext(61)},
    {"\x1bOS", Event::kKey, ext(62)}, {"\x1b[14~", Event::kKey, ext(62)},
    {"\x1b[15~", Event::kKey, ext(63)}, {"\x1b[17~", Event::kKey, ext(64)},
    {"\x1b[18~", Event::kKey, ext(65)}, {"\x1b[19~", Event::kKey, ext(66)},
    {"\x1b[20~", Event::kKey, ext(67)}, {"\x1b[21~", Event::kKey, ext(68)},
    {"\x1b[23~", Event::kKey, ext(133)}, {"\x1b[24~", Event::kKey, ext(134)},
};

// PC scan codes of the letter keys, for Alt+letter.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uint8_t alt_scan(char32_t c) { return kLetterScan[(c | 0x20) - 'a']; }

int utf8_length(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

void KeyDecoder::emit_sequence(const std::string& seq) {
    for (const Entry& e : kKeyTable)
        if (e.bytes == seq) return sink_(e.event, e.key);
    // Replies to the program's own queries: never keys.
    if (seq.size() > 3 && seq[2] == '?') {
        if (seq.back() == 'u') return sink_(Event::kKittyReply, {});
        if (seq.back() == 'c') return sink_(Event::kDeviceAttributes, {});
        return;
    }
    // Alt+letter: Esc then the letter at once, or the kitty form CSI code;3u.
    if (seq.size() == 2 && is_letter(static_cast<unsigned char>(seq[1])))
        return sink_(Event::kKey, ext(alt_scan(static_cast<unsigned char>(seq[1]))));
    unsigned code = 0;
    if (seq.size() > 4 && seq.ends_with(";3u")) {
        for (std::size_t i = 2; i + 3 < seq.size(); ++i) {
            if (seq[i] < '0' || seq[i] > '9') return;
            code = code * 10 + static_cast<unsigned>(seq[i] - '0');
            if (code > 0x10FFFF) return;
        }
        if (is_letter(code)) sink_(Event::kKey, ext(alt_scan(code)));
    }
    // Anything else is a key the program has no use for.
}

void KeyDecoder::finish_utf8() {
    std::size_t pos = 0;
    char32_t cp = 0;
    if (next_utf8(pending_, pos, cp) && pos == pending_.size())
        if (auto b = to_cp862(cp)) sink_(Event::kKey, {*b, 0});
    pending_.clear();
}

void KeyDecoder::feed(uint8_t byte, int64_t now_us) {
    if (pending_.empty()) {
        started_us_ = now_us;
        if (byte == 0x1B) {
            pending_.assign(1, '\x1b');
        } else if (byte >= 0x80) {
            if (utf8_length(byte)) pending_.assign(1, static_cast<char>(byte));
        } else if (byte >= 0x20 && byte < 0x7F) {
            sink_(Event::kKey, {byte, 0});
        } else {
            emit_sequence(std::string(1, static_cast<char>(byte)));
        }
        return;
    }

    if (pending_[0] != '\x1b') {  // inside a UTF-8 character
        if ((byte & 0xC0) != 0x80) {
            pending_.clear();
            return feed(byte, now_us);
        }
        pending_ += static_cast<char>(byte);
        if (static_cast<int>(pending_.size()) == utf8_length(static_cast<uint8_t>(pending_[0])))
            finish_utf8();
        return;
    }

    if (pending_.size() == 1) {  // Esc, then...
        if (byte == '[' || byte == 'O') {
            pending_ += static_cast<char>(byte);
        } else if (byte == 0x1B) {
            sink_(Event::kKey, {27, 1});
            started_us_ = now_us;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Not an Alt combination: the Esc stands alone, and the byte is taken afresh.
            sink_(Event::kKey, {27, 1});
            pending_.clear();
            feed(byte, now_us);
        } else {
            pending_ += static_cast<char>(byte);
            emit_sequence(pending_);
            pending_.clear();
        }
        return;
    }

    if (pending_[1] == 'O') {  // SS3: one final byte
        pending_.clear();
        if (byte >= 0x40 && byte <= 0x7E) {
            emit_sequence(std::string("\x1bO") + static_cast<char>(byte));
            return;
        }
        // Not a sequence after all: Alt+O, and the byte is taken afresh.
        sink_(Event::kKey, ext(alt_scan('o')));
        return feed(byte, now_us);
    }

    // CSI: parameter and intermediate bytes, then one final byte.
    if (byte >= 0x20 && byte <= 0x3F) {
        if (pending_.size() < 32) pending_ += static_cast<char>(byte);
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        pending_ += static_cast<char>(byte);
        if (pending_.size() <= 32) emit_sequence(pending_);
        pending_.clear();
        return;
    }
    pending_.clear();  // a broken sequence: drop it and take the byte afresh
    feed(byte, now_us);
}

void KeyDecoder::tick(int64_t now_us) {
    if (pending_.empty() || now_us < started_us_ + kEscTimeoutUs) return;
    if (pending_ == "\x1b") {
        sink_(Event::kKey, {27, 1});
    } else if (pending_ == "\x1bO") {
        sink_(Event::kKey, ext(alt_scan('o')));  // Alt+O, which no sequence follows
    }
    pending_.clear();
}

}  // namespace console
