// The key table and the byte-by-byte decoder behind the keyboard device.
#include "console/keys.h"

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
constexpr Key kEsc{27, 1};  // Esc alone: once its timeout has passed, or the kitty form

constexpr Entry kKeyTable[] = {
    // Single bytes with a meaning of their own.
    {"\r", Event::kKey, {13, 28}},
    {"\n", Event::kKey, {13, 28}},
    {"\x7f", Event::kKey, {8, 14}},
    {"\b", Event::kKey, {8, 14}},
    {"\t", Event::kKey, {9, 15}},
    {"\x03", Event::kBreak, {}},  // Ctrl-C is Ctrl-Break

    // The kitty keyboard protocol's forms (first flag: unambiguous Esc).
    {"\x1b[27u", Event::kKey, kEsc},
    {"\x1b[13u", Event::kKey, {13, 28}},
    {"\x1b[9u", Event::kKey, {9, 15}},
    {"\x1b[127u", Event::kKey, {8, 14}},
    {"\x1b[99;5u", Event::kBreak, {}},

    // Cursor keys, normal and application mode.
    {"\x1b[A", Event::kKey, ext(72)},
    {"\x1bOA", Event::kKey, ext(72)},
    {"\x1b[B", Event::kKey, ext(80)},
    {"\x1bOB", Event::kKey, ext(80)},
    {"\x1b[C", Event::kKey, ext(77)},
    {"\x1bOC", Event::kKey, ext(77)},
    {"\x1b[D", Event::kKey, ext(75)},
    {"\x1bOD", Event::kKey, ext(75)},

    // Editing keys: xterm, VT220 and rxvt spellings.
    {"\x1b[H", Event::kKey, ext(71)},
    {"\x1bOH", Event::kKey, ext(71)},
    {"\x1b[1~", Event::kKey, ext(71)},
    {"\x1b[7~", Event::kKey, ext(71)},
    {"\x1b[F", Event::kKey, ext(79)},
    {"\x1bOF", Event::kKey, ext(79)},
    {"\x1b[4~", Event::kKey, ext(79)},
    {"\x1b[8~", Event::kKey, ext(79)},
    {"\x1b[5~", Event::kKey, ext(73)},
    {"\x1b[6~", Event::kKey, ext(81)},
    {"\x1b[2~", Event::kKey, ext(82)},
    {"\x1b[3~", Event::kKey, ext(83)},

    // Function keys.
    {"\x1bOP", Event::kKey, ext(59)},
    {"\x1b[11~", Event::kKey, ext(59)},
    {"\x1bOQ", Event::kKey, ext(60)},
    {"\x1b[12~", Event::kKey, ext(60)},
    {"\x1bOR", Event::kKey, ext(61)},
    {"\x1b[13~", Event::kKey, ext(61)},
    {"\x1bOS", Event::kKey, ext(62)},
    {"\x1b[14~", Event::kKey, ext(62)},
    {"\x1b[15~", Event::kKey, ext(63)},
    {"\x1b[17~", Event::kKey, ext(64)},
    {"\x1b[18~", Event::kKey, ext(65)},
    {"\x1b[19~", Event::kKey, ext(66)},
    {"\x1b[20~", Event::kKey, ext(67)},
    {"\x1b[21~", Event::kKey, ext(68)},
    {"\x1b[23~", Event::kKey, ext(133)},
    {"\x1b[24~", Event::kKey, ext(134)},
};

// Replies to the program's own queries. All of them begin CSI ?, which no key does; those not
// listed here (other modes, a no to synchronized output) are nothing.
constexpr Entry kReplyTable[] = {
    // DECRQM for mode 2026: 1 (set) or 2 (reset) means the terminal has synchronized output.
    {"\x1b[?2026;1$y", Event::kSyncOutput, {}},
    {"\x1b[?2026;2$y", Event::kSyncOutput, {}},
};

// PC scan codes of the letter keys, for Alt+letter.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
Key alt(char32_t letter) { return ext(kLetterScan[(letter | 0x20) - 'a']); }

int utf8_length(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

const Entry* find(std::string_view seq) {
    for (const Entry& e : kKeyTable)
        if (e.bytes == seq) return &e;
    return nullptr;
}

// The letter of the kitty protocol's Alt form CSI code ; 3 u, or 0.
char32_t kitty_alt_letter(std::string_view seq) {
    if (seq.size() <= 5 || !seq.ends_with(";3u")) return 0;
    char32_t code = 0;
    for (char c : seq.substr(2, seq.size() - 5)) {
        if (c < '0' || c > '9') return 0;
        code = code * 10 + static_cast<char32_t>(c - '0');
        if (code > 0x10FFFF) return 0;
    }
    return is_letter(code) ? code : 0;
}

// Ctrl-C in the kitty protocol's form for every key, whatever the layout: CSI code[::base] ; 5 u
// with the C key's place in the base layout.
bool kitty_break(std::string_view seq) {
    if (!seq.ends_with(";5u")) return false;
    std::string_view keys = seq.substr(2, seq.size() - 5);
    return keys == "99" || keys.ends_with("::99") || (keys.ends_with(":99") && keys.find(':') != keys.rfind(':'));
}

// A key in the kitty protocol's form for every key, CSI code[:shifted[:base]] [; modifiers] u:
// the key as the device gives it, with the base layout's letter on that place; nullopt for a
// form that is no key of the program's (Ctrl with another key, a release, a key it has no use
// for). Alt and Ctrl-C have rows of their own.
std::optional<Key> kitty_key(std::string_view seq) {
    if (seq.size() < 4 || seq.back() != 'u') return std::nullopt;
    uint32_t field[3] = {}, mods = 0;
    int part = 0;
    bool in_mods = false;
    for (char c : seq.substr(2, seq.size() - 3)) {
        if (c >= '0' && c <= '9') {
            uint32_t& v = in_mods ? mods : field[part];
            v = v * 10 + static_cast<uint32_t>(c - '0');
            if (v > 0x10FFFF) return std::nullopt;
        } else if (c == ':' && !in_mods && part < 2) {
            ++part;
        } else if (c == ';' && !in_mods) {
            in_mods = true;
        } else {
            return std::nullopt;  // an event type or associated text: nothing the program reads
        }
    }
    const uint32_t flags = mods ? mods - 1 : 0;  // bit 0 Shift, 1 Alt, 2 Ctrl; Caps and Num Lock above
    if (flags & 0b110) return std::nullopt;
    char32_t cp = field[0];
    if (flags & 1) cp = field[1] ? field[1] : (cp >= 'a' && cp <= 'z' ? cp - 'a' + 'A' : cp);
    const char32_t base = field[2] ? field[2] : field[0];
    const bool latin_base = base >= 'a' && base <= 'z';
    Key k;
    if (cp == 13 || cp == 9)
        k = {static_cast<uint8_t>(cp), 0};
    else if (cp == 127)
        k = {8, 14};
    else if (auto b = to_cp862(cp); b && cp >= 0x20)
        k = {*b, 0};
    else if (latin_base)
        k = {static_cast<uint8_t>((flags & 1) ? base - 'a' + 'A' : base),
             0};  // a layout the code page lacks: the key's place
    else
        return std::nullopt;
    if (latin_base) k.base = static_cast<uint8_t>(base - 'a' + 'A');
    return k;
}

}  // namespace

void KeyDecoder::feed(uint8_t byte, int64_t now_us) {
    switch (state_) {
        case State::kGround: return ground(byte, now_us);
        case State::kUtf8: return utf8(byte, now_us);
        case State::kEscape: return escape(byte, now_us);
        case State::kSs3: return ss3(byte, now_us);
        case State::kCsi: return csi(byte, now_us);
        case State::kMouse: return mouse();
        case State::kString: return control_string(byte, now_us);
    }
}

void KeyDecoder::tick(int64_t now_us) {
    if (state_ == State::kGround || now_us < started_us_ + kEscTimeoutUs) return;
    State was = state_;
    restart();
    switch (was) {
        case State::kEscape: return emit(Event::kKey, kEsc);
        case State::kSs3:  // Esc O, which no sequence follows: Alt+O
            if (alt_letter_) emit(Event::kKey, alt(alt_letter_));
            return;
        case State::kString: return leave_string();
        default: return;  // a partial character or sequence: nothing
    }
}

void KeyDecoder::begin(State state, int64_t now_us) {
    state_ = state;
    started_us_ = now_us;
}

void KeyDecoder::enter(State state, std::string_view seq) {
    state_ = state;
    seq_len_ = 0;
    seq_overflow_ = false;
    for (char c : seq) seq_[seq_len_++] = c;
}

void KeyDecoder::append(uint8_t byte) {
    if (seq_len_ < seq_.size())
        seq_[seq_len_++] = static_cast<char>(byte);
    else
        seq_overflow_ = true;
}

// Nothing pending: a printable byte is its key at once; Esc and a UTF-8 lead byte begin a
// sequence; a control byte is looked up alone. A byte that begins nothing (a stray UTF-8
// continuation byte, a raw 8-bit C1 control, which a UTF-8 terminal never sends) is nothing.
void KeyDecoder::ground(uint8_t byte, int64_t now_us) {
    if (byte >= 0x20 && byte < 0x7F) return emit(Event::kKey, {byte, 0});
    if (byte == 0x1B) return begin(State::kEscape, now_us);
    if (byte >= 0x80) {
        if (int length = utf8_length(byte)) {
            started_us_ = now_us;
            enter(State::kUtf8, {});
            append(byte);
            left_ = static_cast<uint8_t>(length - 1);
        }
        return;
    }
    char c = static_cast<char>(byte);
    if (const Entry* e = find(std::string_view(&c, 1))) emit(e->event, e->key);
}

// A UTF-8 character: its code page 862 byte when it has one. A C1 control sent as UTF-8
// (U+0080-U+009F, as a terminal told to send 8-bit controls does in a UTF-8 locale) introduces
// what its Esc form does; the other C1 controls are nothing.
void KeyDecoder::utf8(uint8_t byte, int64_t now_us) {
    if ((byte & 0xC0) != 0x80) {  // a broken character: dropped, and the byte taken afresh
        restart();
        return ground(byte, now_us);
    }
    append(byte);
    if (--left_ > 0) return;
    restart();
    std::size_t pos = 0;
    char32_t cp = 0;
    if (!next_utf8(std::string_view(seq_.data(), seq_len_), pos, cp) || pos != seq_len_) return;
    if (cp >= 0x80 && cp < 0xA0) {
        introduce(static_cast<uint8_t>(cp - 0x40), false);  // keeps the lead byte's time
        return;
    }
    if (auto b = to_cp862(cp)) emit(Event::kKey, {*b, 0});
}

// What Esc (or a C1 control) and byte begin: CSI, SS3 or a control string. False when they begin
// none of them.
bool KeyDecoder::introduce(uint8_t byte, bool after_esc) {
    switch (byte) {
        case '[': enter(State::kCsi, "\x1b["); return true;
        case 'O':
            enter(State::kSs3, "\x1bO");
            alt_letter_ = after_esc ? 'o' : 0;
            return true;
        case 'P':  // DCS
        case 'X':  // SOS
            begin_string(after_esc ? byte : 0);
            return true;
        case ']':  // OSC
        case '^':  // PM
        case '_':  // APC
            begin_string(0);
            return true;
        default: return false;
    }
}

// After Esc: a sequence, another Esc, or Alt with a key pressed at once.
void KeyDecoder::escape(uint8_t byte, int64_t now_us) {
    if (introduce(byte, true)) return;
    if (byte == 0x1B) {  // the first Esc stands alone; the second waits for its own time
        emit(Event::kKey, kEsc);
        started_us_ = now_us;
        return;
    }
    restart();
    if (byte < 0x20 || byte >= 0x7F) {  // not an Alt combination: Esc alone, and the byte afresh
        emit(Event::kKey, kEsc);
        return ground(byte, now_us);
    }
    if (is_letter(byte)) emit(Event::kKey, alt(byte));  // Alt with anything else has no use
}

// SS3: one final byte. Anything else means it was Alt+O, and the byte is taken afresh.
void KeyDecoder::ss3(uint8_t byte, int64_t now_us) {
    restart();
    if (byte >= 0x40 && byte <= 0x7E) {
        append(byte);
        if (const Entry* e = find(std::string_view(seq_.data(), seq_len_))) emit(e->event, e->key);
        return;
    }
    if (alt_letter_) emit(Event::kKey, alt(alt_letter_));
    ground(byte, now_us);
}

// CSI: parameter and intermediate bytes, then one final byte. CSI M with nothing between is an
// X10 mouse report (left on by another program), whose three bytes follow as they are.
void KeyDecoder::csi(uint8_t byte, int64_t now_us) {
    if (byte == 'M' && seq_len_ == 2) {
        state_ = State::kMouse;
        left_ = 3;
        return;
    }
    if (byte >= 0x20 && byte <= 0x3F) return append(byte);
    restart();
    if (byte >= 0x40 && byte <= 0x7E) {
        append(byte);
        if (!seq_overflow_) emit_csi();
        return;
    }
    ground(byte, now_us);  // a broken sequence: dropped, and the byte taken afresh
}

void KeyDecoder::emit_csi() {
    std::string_view seq(seq_.data(), seq_len_);
    if (const Entry* e = find(seq)) return emit(e->event, e->key);
    if (seq.starts_with("\x1b[?")) {  // a reply, never a key
        for (const Entry& r : kReplyTable)
            if (r.bytes == seq) return emit(r.event);
        if (seq.back() == 'u') return emit(Event::kKittyReply);
        if (seq.back() == 'c') return emit(Event::kDeviceAttributes);
        return;
    }
    if (char32_t letter = kitty_alt_letter(seq)) return emit(Event::kKey, alt(letter));
    if (kitty_break(seq)) return emit(Event::kBreak);
    if (std::optional<Key> k = kitty_key(seq)) emit(Event::kKey, *k);
    // Anything else is a key the program has no use for.
}

void KeyDecoder::mouse() {
    if (--left_ == 0) restart();
}

void KeyDecoder::begin_string(uint8_t alt_letter) {
    state_ = State::kString;
    string_bytes_ = 0;
    string_c2_ = false;
    alt_letter_ = alt_letter;
}

// The end of a control string, by its terminator or given up. Esc P and Esc X with nothing after
// them were Alt+P and Alt+X.
void KeyDecoder::leave_string() {
    restart();
    if (string_bytes_ == 0 && alt_letter_) emit(Event::kKey, alt(alt_letter_));
}

// A control string (OSC, DCS, APC, PM, SOS): a terminal's reply or report, swallowed whole. It
// ends at BEL or ST (Esc \, or U+009C as UTF-8). Esc begins the next sequence, as in ST itself; a
// control byte, which no reply holds, is a key and is taken afresh. Only printable bytes and
// UTF-8 belong to a string, and at most kMaxStringBytes of them.
void KeyDecoder::control_string(uint8_t byte, int64_t now_us) {
    bool after_c2 = string_c2_;
    string_c2_ = byte == 0xC2;
    if (byte == 0x07 || (after_c2 && byte == 0x9C)) return restart();
    if (byte == 0x1B) {
        leave_string();
        return begin(State::kEscape, now_us);
    }
    if (byte < 0x20 || byte == 0x7F) {
        leave_string();
        return ground(byte, now_us);
    }
    if (++string_bytes_ >= kMaxStringBytes) restart();
}

}  // namespace console
