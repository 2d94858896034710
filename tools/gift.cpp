// Reading GIFT: files split into chunks at blank lines, each chunk a $CATEGORY line or one
// question, each question read character by character with GIFT's escapes.
#include "tools/gift.h"

#include <algorithm>
#include <optional>

#include "console/codepage.h"
#include "console/visible.h"
#include "tools/util.h"

namespace banktool {

std::string Diagnostic::text() const {
    // File names come from outside: their control characters are shown, never sent to a terminal.
    if (file.empty()) return console::visible(message);
    if (pos.line == 0) return console::visible(file + ": " + message);
    return console::visible(file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.col) + ": " + message);
}

namespace {
std::pair<int, int> place(Pos p) { return {p.line, p.col}; }
}  // namespace

void Diagnostics::push_back(Diagnostic d) {
    if (!d.kind.empty()) ++kinds_[d.kind];
    if (d.pos.line == 0) {  // of a whole section: a few at most, and always said
        kept_.push_back(std::move(d));
        return;
    }
    Kept& k = kept_of_[d.file];
    if (k.count < kShown) {
        if (k.count++ == 0 || place(d.pos) > place(k.last)) k.last = d.pos;
        kept_.push_back(std::move(d));
        return;
    }
    ++dropped_[d.file];
    ++dropped_total_;
    if (place(d.pos) >= place(k.last)) return;
    // It comes before the latest kept one, which gives it its place.
    auto latest = std::find_if(kept_.begin(), kept_.end(),
                               [&](const Diagnostic& e) { return e.file == d.file && e.pos == k.last; });
    kept_.erase(latest);
    const std::string file = d.file;
    kept_.push_back(std::move(d));
    k.last = kept_.back().pos;
    for (const Diagnostic& e : kept_)
        if (e.file == file && place(e.pos) > place(k.last)) k.last = e.pos;
}

const Section* section_named(char name) {
    for (const Section& s : kSections)
        if (s.name == name) return &s;
    return nullptr;
}

const Section& section_of(int question) {
    for (const Section& s : kSections)
        if (question < s.first + s.count) return s;
    return kSections[2];
}

namespace {

struct Char {
    char32_t c;
    Pos pos;
};
using SourceLine = std::vector<Char>;

bool blank(const SourceLine& line) {
    return std::all_of(line.begin(), line.end(), [](const Char& ch) { return is_blank(ch.c); });
}

// Whether the line, its leading blanks skipped, begins with word.
bool begins_with(const SourceLine& line, std::u32string_view word) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i].c)) ++i;
    if (line.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (line[i + k].c != word[k]) return false;
    return true;
}

std::string utf8(char32_t c) { return to_utf8(std::u32string(1, c)); }

// The characters of one chunk, line ends turned into blanks, with a read position.
class Cursor {
public:
    explicit Cursor(std::vector<Char> chars, Pos end) : s_(std::move(chars)), end_(end) {}
    bool done() const { return i_ >= s_.size(); }
    char32_t peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead].c : 0; }
    bool looking_at(std::u32string_view w, std::size_t ahead = 0) const {
        for (std::size_t k = 0; k < w.size(); ++k)
            if (peek(ahead + k) != w[k]) return false;
        return true;
    }
    // Where a second question begins when an unescaped { stands on a line after the one read
    // last: the first of the lines between that begins with a title (::), or else the { line.
    std::optional<Pos> next_question() const {
        if (i_ == 0 || done()) return std::nullopt;
        const int here = s_[i_ - 1].pos.line;
        std::size_t open = i_;
        while (open < s_.size() && s_[open].c != U'{') open += s_[open].c == U'\\' ? 2 : 1;
        if (open >= s_.size() || s_[open].pos.line == here) return std::nullopt;
        std::optional<Pos> start;
        for (std::size_t k = i_; k <= open; ++k) {
            const bool line_start = s_[k].pos.line != s_[k - 1].pos.line;
            if (!line_start) continue;
            std::size_t first = k;
            while (first < open && is_blank(s_[first].c) && s_[first].pos.line == s_[k].pos.line) ++first;
            const bool titled = first + 1 < s_.size() && s_[first].c == U':' && s_[first + 1].c == U':';
            if (titled) return s_[first].pos;
            if (s_[k].pos.line == s_[open].pos.line) start = s_[first].pos;
        }
        return start;
    }
    Pos pos() const { return done() ? end_ : s_[i_].pos; }
    const Char& take() { return s_[i_++]; }
    void skip(std::size_t n) { i_ = std::min(s_.size(), i_ + n); }
    void skip_blanks() {
        while (!done() && is_blank(peek())) ++i_;
    }

private:
    std::vector<Char> s_;
    Pos end_;
    std::size_t i_ = 0;
};

// Where a piece of text stands, what ends it and which characters must be escaped in it.
struct Context {
    const char* where;
    std::u32string_view stops;      // unescaped, these end the text (left for the caller)
    std::u32string_view forbidden;  // unescaped, these are errors
    bool stop_at_general = false;   // "####" ends the text
};
constexpr Context kTitle{"title", U":", U""};  // a single colon is put back by the caller
constexpr Context kStemBefore{"question text", U"{", U"}"};
constexpr Context kStemAfter{"question text", U"", U"{}"};
constexpr Context kAnswerText{"answer", U"=~#}", U"{"};
constexpr Context kFeedback{"feedback", U"=~}", U"{#", true};
constexpr Context kGeneral{"general feedback", U"}=~", U"{#", true};

constexpr std::u32string_view kEscapable = U"~=#{}:\\";

class QuestionReader {
public:
    QuestionReader(Cursor& in, std::vector<Issue>& issues) : in_(in), issues_(issues) {}

    // Reads text in a context; false after an error (recorded).
    bool read(const Context& cx, Text& out) {
        while (!in_.done()) {
            if (cx.stop_at_general && in_.looking_at(U"####")) return true;
            char32_t c = in_.peek();
            Pos p = in_.pos();
            if (c == U'\\') {
                char32_t n = in_.peek(1);
                if (n == U'n') {
                    out.push(U'\n', p);
                } else if (n != 0 && kEscapable.find(n) != std::u32string_view::npos) {
                    out.push(n, p);
                } else {
                    fail(p, "a backslash must be followed by one of ~ = # { } : \\ n");
                    return false;
                }
                in_.skip(2);
                continue;
            }
            if (cx.stops.find(c) != std::u32string_view::npos) return true;
            if (cx.forbidden.find(c) != std::u32string_view::npos) {
                fail(p, "unescaped '" + utf8(c) + "' in the " + cx.where + " (write \\" + utf8(c) +
                            " for the character itself)");
                return false;
            }
            const Char& ch = in_.take();
            out.push(ch.c, ch.pos);
        }
        return true;
    }

    void fail(Pos p, std::string message) { issues_.push_back({p, std::move(message)}); }

private:
    Cursor& in_;
    std::vector<Issue>& issues_;
};

// Moodle's text formats, as it writes them before a text: its two plain ones are what the screen
// shows anyway, HTML is turned into plain text, Markdown is refused.
enum class Format { plain, html, refused };
struct FormatMarker {
    std::u32string_view marker;
    Format format;
};
constexpr FormatMarker kFormats[] = {{U"[moodle]", Format::plain},
                                     {U"[plain]", Format::plain},
                                     {U"[html]", Format::html},
                                     {U"[markdown]", Format::refused}};

// Reads a format marker, if one stands here (after blanks); refused formats are an issue. Text
// without a marker of its own is in the format given: an answer's or a feedback's in its
// question's, as Moodle reads them.
Format format_marker(Cursor& in, QuestionReader& r, Format otherwise = Format::plain) {
    std::size_t k = 0;
    while (is_blank(in.peek(k))) ++k;
    for (const FormatMarker& f : kFormats) {
        if (!in.looking_at(f.marker, k)) continue;
        in.skip(k);
        if (f.format == Format::refused) {
            r.fail(in.pos(), to_utf8(f.marker) + " text is not supported: write plain text (or [html])");
            return Format::refused;
        }
        in.skip(f.marker.size());
        return f.format;
    }
    return otherwise;
}

// Text of a format made plain, what HTML of it was dropped or changed going to notes.
void as_plain(Format format, Text& text, const std::string& where, bool marked_word, std::vector<Diagnostic>& notes) {
    if (format == Format::html) text = from_html(text, where, marked_word, notes);
}

// A word of a block that starts like another kind of GIFT question.
bool true_false(const Cursor& in) {
    for (std::u32string_view w : {U"TRUE", U"FALSE", U"T", U"F"}) {
        if (!in.looking_at(w)) continue;
        char32_t after = in.peek(w.size());
        if (after == U'}' || after == U'#' || is_blank(after)) return true;
    }
    return false;
}

}  // namespace

namespace {

// The HTML that Moodle's editor writes for plain text, and what each piece becomes: paragraphs,
// line breaks, the tags that mark a word (bold and underline), and the styles the screen has not.
enum class Tag { paragraph, line_break, marking, dropped };
struct HtmlTag {
    std::u32string_view name;
    Tag tag;
};
constexpr HtmlTag kHtmlTags[] = {{U"p", Tag::paragraph}, {U"br", Tag::line_break},  {U"b", Tag::marking},
                                 {U"u", Tag::marking},   {U"strong", Tag::marking}, {U"i", Tag::dropped},
                                 {U"em", Tag::dropped},  {U"span", Tag::dropped}};
struct HtmlEntity {
    std::u32string_view name;
    char32_t c;
};
// A no-break space is a blank: the screen has no other. The typographic ones are made ASCII with
// the characters that a teacher may type.
constexpr HtmlEntity kHtmlEntities[] = {
    {U"amp", U'&'},        {U"lt", U'<'},         {U"gt", U'>'},          {U"quot", U'"'},       {U"#39", U'\''},
    {U"apos", U'\''},      {U"nbsp", U' '},       {U"hellip", U'\u2026'}, {U"ndash", U'\u2013'}, {U"mdash", U'\u2014'},
    {U"lsquo", U'\u2018'}, {U"rsquo", U'\u2019'}, {U"ldquo", U'\u201C'},  {U"rdquo", U'\u201D'}};

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }
char32_t upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

// The character of a numeric entity's digits ("#1488", "#x5D0"), or 0; kNoCharacter for a number
// that names no character (a surrogate, or beyond U+10FFFF), which no UTF-8 text can hold.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr char kNotACharacter[] = "error: no character";  // the kind of that note: the parser makes it an error

char32_t numeric_entity(std::u32string_view name) {
    if (name.size() < 2 || name[0] != U'#') return 0;
    const bool hex = lower(name[1]) == U'x';
    std::u32string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char32_t d : digits) {
        int v = d >= U'0' && d <= U'9'                        ? static_cast<int>(d - U'0')
                : hex && lower(d) >= U'a' && lower(d) <= U'f' ? static_cast<int>(lower(d) - U'a' + 10)
                                                              : -1;
        if (v < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (value > 0x10FFFF) return kNoCharacter;
    }
    return value >= 0xD800 && value <= 0xDFFF ? kNoCharacter : value;
}

// HTML text read as the drill shows it: tags that break paragraphs or mark a word, entities, the
// rest dropped with a note each (once per tag or entity in a text).
class HtmlReader {
public:
    HtmlReader(const Text& html, const std::string& where, bool marked_word, std::vector<Diagnostic>& notes)
        : html_(html), s_(html.chars), in_(" in the [html] " + where), marked_word_(marked_word), notes_(notes) {}

    Text read() {
        for (std::size_t i = 0; i < s_.size(); ++i) {
            if (s_[i] == U'<')
                i = tag(i);
            else if (s_[i] == U'&')
                i = entity(i);
            else
                put(s_[i] == U'\n' ? U' ' : s_[i], html_.pos[i]);  // line ends and \n are blanks in HTML
        }
        return std::move(out_);
    }

private:
    void note(Pos p, const std::u32string& name, const std::string& kind, const std::string& message) {
        if (std::find(said_.begin(), said_.end(), name) != said_.end()) return;
        said_.push_back(name);
        notes_.push_back({"", p, message, kind});
    }

    void put(char32_t c, Pos p) {
        if (is_blank(c) && (breaks_ || out_.chars.empty() || is_blank(out_.chars.back()))) return;
        if (breaks_ && !out_.chars.empty()) {
            while (!out_.chars.empty() && is_blank(out_.chars.back())) {
                out_.chars.pop_back();
                out_.pos.pop_back();
            }
            for (int k = 0; k < breaks_; ++k) out_.push(U'\n', break_at_);
        }
        breaks_ = 0;
        out_.push(marking_ ? upper(c) : c, p);
    }

    // The tag that starts at i; returns where it ends.
    std::size_t tag(std::size_t i) {
        const Pos p = html_.pos[i];
        const std::size_t close = s_.find(U'>', i);
        if (close == std::u32string::npos) {
            note(p, U"<", "html <", "a '<' without '>'" + in_ + " is shown as it is (write &lt; for it)");
            put(U'<', p);
            return i;
        }
        std::size_t k = i + 1;
        const bool ending = k < close && s_[k] == U'/';
        if (ending) ++k;
        std::u32string name;
        while (k < close && s_[k] != U'/' && !is_blank(s_[k]) && s_[k] != U'\n') name += lower(s_[k++]);
        auto known =
            std::find_if(std::begin(kHtmlTags), std::end(kHtmlTags), [&](const HtmlTag& t) { return t.name == name; });
        const std::string shown = "<" + to_utf8(name) + ">";
        if (known == std::end(kHtmlTags)) {
            note(p, name, "html " + shown,
                 "HTML tag " + shown + in_ +
                     " is dropped: only <p>, <br>, <b>, <u>, <strong>, <i>, <em> and <span> are read");
        } else if (known->tag == Tag::marking && marked_word_) {
            mark(p, name, ending);
        } else if (known->tag == Tag::marking || known->tag == Tag::dropped) {
            note(p, name, "html " + shown, "HTML tag " + shown + in_ + " is dropped: the screen has one style");
        } else if (known->tag == Tag::line_break || !out_.chars.empty()) {
            if (!breaks_) break_at_ = p;
            breaks_ = known->tag == Tag::line_break ? breaks_ + 1 : std::max(breaks_, 1);
        }
        return close;
    }

    // Bold or underline in section C's question text marks the word; the drill marks it in capitals.
    void mark(Pos p, const std::u32string& name, bool ending) {
        if (!ending && marking_++ == 0) {
            marked_from_ = out_.chars.size();
            marked_at_ = p;
            marked_by_ = name;
        } else if (ending && marking_ > 0 && --marking_ == 0) {
            const std::u32string word(out_.chars.begin() + static_cast<std::ptrdiff_t>(marked_from_), out_.chars.end());
            const std::string by = "<" + to_utf8(marked_by_) + ">";
            notes_.push_back(
                {"", marked_at_,
                 by + " around '" + to_utf8(word) + "'" + in_ + " is shown as capitals, the drill's marking of a word",
                 "html marked"});
        }
    }

    // The entity that starts at i; returns where it ends.
    std::size_t entity(std::size_t i) {
        const Pos p = html_.pos[i];
        const std::size_t semi = s_.find(U';', i);
        std::u32string_view name = semi == std::u32string::npos || semi - i > 10
                                       ? std::u32string_view()
                                       : std::u32string_view(s_).substr(i + 1, semi - i - 1);
        char32_t c = numeric_entity(name);
        for (const HtmlEntity& e : kHtmlEntities)
            if (!name.empty() && e.name == name) c = e.c;
        if (!c && name.empty()) {
            note(p, U"&", "html &", "a '&' that begins no entity" + in_ + " is shown as it is (write &amp; for it)");
            put(U'&', p);
            return i;
        }
        const std::string shown = "&" + to_utf8(name) + ";";
        if (c == kNoCharacter) {
            notes_.push_back(
                {"", p,
                 "the numeric entity " + shown + in_ + " names no character (a surrogate, or a number beyond U+10FFFF)",
                 kNotACharacter});
        } else if (!c) {
            note(p, std::u32string(name), "html " + shown,
                 "unknown HTML entity " + shown + in_ +
                     " is dropped (&amp; &lt; &gt; &quot; &#39; &nbsp; &hellip; &ndash; "
                     "&mdash; the quotes and numeric ones are read)");
        } else {
            put(c == U'\n' ? U' ' : c, p);
        }
        return semi;
    }

    const Text& html_;
    const std::u32string& s_;
    const std::string in_;
    const bool marked_word_;
    std::vector<Diagnostic>& notes_;
    Text out_;
    int breaks_ = 0;  // paragraph breaks waiting for the next character
    Pos break_at_;
    int marking_ = 0;  // how deep in tags that mark a word
    std::size_t marked_from_ = 0;
    Pos marked_at_;
    std::u32string marked_by_;
    std::vector<std::u32string> said_;  // the tags and entities already named in this text
};

}  // namespace

Text from_html(const Text& html, const std::string& where, bool marked_word, std::vector<Diagnostic>& notes) {
    return HtmlReader(html, where, marked_word, notes).read();
}

struct Parser::Chunk {
    std::vector<SourceLine> lines;
};

namespace {

constexpr char kNoSection = '?';  // the category in force after a bad $CATEGORY line: none known

// Whether bytes that are not UTF-8 read as Windows-1255 text with Hebrew letters.
bool looks_windows_1255(std::string_view bytes) {
    std::string utf8;
    if (!windows_1255_to_utf8(bytes, utf8)) return false;
    std::size_t i = 0;
    char32_t c = 0;
    while (i < utf8.size())
        if (console::next_utf8(utf8, i, c) && is_hebrew(c)) return true;
    return false;
}

// The length of a sequence at the start of s that has the form of UTF-8 (a lead byte and its
// continuation bytes) though it names no character; 0 when it has no such form.
std::size_t utf8_shaped(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(s[0]);
    const std::size_t n = lead >= 0xC0 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF7 ? 4
                                                         : 0;
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 0;
    return n;
}

// The edits that turn a into b (letters, a swap of two neighbours counting as one), for
// "did you mean".
std::size_t distance(std::u32string_view a, std::u32string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The lines of a source as characters with their places. A file that is not UTF-8 gets one
// message, at its first bad byte; one in the legacy Hebrew encoding is named as such and not read
// further (false).
bool source_lines(const std::string& file, std::string_view bytes, Diagnostics& errors,
                  std::vector<SourceLine>& lines) {
    std::size_t at = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") at = 3;  // a byte-order mark
    int line_no = 1;
    std::size_t bad_bytes = 0;
    Pos first_bad;
    unsigned char first_byte = 0;
    std::string shaped;  // what the first bad bytes are, when they have the form of UTF-8
    while (at <= bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view raw = bytes.substr(at, end - at);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        SourceLine line;
        std::size_t i = 0;
        int col = 1;
        while (i < raw.size()) {
            char32_t c = 0;
            std::size_t from = i;
            Pos p{line_no, col++};
            if (!console::next_utf8(raw, i, c)) {
                if (bad_bytes++ > 0) continue;
                if (const std::size_t n = utf8_shaped(raw.substr(from))) {
                    // Such bytes are UTF-8 in form (CESU-8 and the like), whatever else they could be.
                    std::string shown;
                    for (std::size_t k = 0; k < n; ++k)
                        shown += (k ? " " : "") + hex_byte(static_cast<unsigned char>(raw[from + k]));
                    first_bad = p;
                    shaped =
                        "the bytes " + shown +
                        " have the form of UTF-8 but name no character (a surrogate, an overlong form, or a number "
                        "beyond U+10FFFF)";
                    i = from + n;  // one problem, not one for each of its bytes
                    continue;
                }
                if (looks_windows_1255(bytes)) {
                    errors.push_back(
                        {file, p,
                         "the file is not UTF-8: it looks like Windows-1255 (legacy Hebrew); use --encoding windows-1255, or save it as UTF-8"});
                    return false;
                }
                first_bad = p;
                first_byte = static_cast<unsigned char>(raw[from]);
                continue;
            }
            if ((c < 0x20 && c != U'\t') || c == 0x7F) {
                errors.push_back({file, p, "control character " + code_point(c) + " in the source"});
                continue;
            }
            line.push_back({c, p});
        }
        lines.push_back(std::move(line));
        if (end == bytes.size()) break;
        at = end + 1;
        ++line_no;
    }
    if (bad_bytes)
        errors.push_back({file, first_bad,
                          (shaped.empty() ? "malformed UTF-8 (byte " + hex_byte(first_byte) + ")" : shaped) +
                              (bad_bytes == 1 ? std::string()
                                              : ", and " + std::to_string(bad_bytes - 1) +
                                                    " more bytes that are not UTF-8: save the file as UTF-8")});
    return true;
}

}  // namespace

void Parser::parse(const std::string& file, std::string_view bytes) {
    std::vector<SourceLine> lines;
    if (!source_lines(file, bytes, errors, lines)) {
        left_out_ = true;
        return;
    }

    // Chunks: runs of lines between blank lines, comment lines left out.
    char current = 0;  // the category in force; every file names its own
    Chunk chunk;
    auto flush = [&] {
        if (chunk.lines.empty()) return;
        if (begins_with(chunk.lines.front(), U"$CATEGORY:"))
            category(file, chunk, current);
        else if (begins_with(chunk.lines.front(), U"$"))
            dollar_line(file, chunk, current);
        else
            question(file, chunk, current);
        chunk.lines.clear();
    };
    for (SourceLine& line : lines) {
        if (blank(line)) {
            flush();
        } else if (!begins_with(line, U"//")) {
            chunk.lines.push_back(std::move(line));
        }
    }
    flush();
}

// The name of the section after "$CATEGORY:": A, B or C, or Moodle's path of categories
// ($course$/top/.../A), whose last part names it.
bool Parser::section_from(const std::string& file, std::u32string name, Pos at, char& current, bool say) {
    while (!name.empty() && is_blank(name.back())) name.pop_back();
    std::u32string last = name;
    if (std::size_t slash = name.rfind(U'/'); slash != std::u32string::npos) {
        last = name.substr(slash + 1);
        auto [first, end] = trim_blanks(last);
        last = last.substr(first, end - first);
        at.col += static_cast<int>(slash + 1 + first);
    }
    // The letter alone, or followed by " - " and what the section is, as dump names them.
    const bool named = last.size() == 1 || (last.size() > 4 && last.compare(1, 3, U" - ") == 0);
    if (named && section_named(static_cast<char>(last[0]))) {
        current = static_cast<char>(last[0]);
        return true;
    }
    current = kNoSection;
    if (!say) return false;
    const std::string message =
        last.size() == name.size()
            ? "unknown category '" + to_utf8(name) + "': the sections are A, B and C"
            : "the category path '" + to_utf8(name) + "' ends in '" + to_utf8(last) +
                  "', which names no section: its last part must be A, B or C, alone or followed by ' - ' and a name";
    errors.push_back({file, at, message});
    return false;
}

void Parser::category(const std::string& file, const Chunk& chunk, char& current) {
    const SourceLine& line = chunk.lines.front();
    std::size_t i = 0;
    while (is_blank(line[i].c)) ++i;
    i += std::u32string_view(U"$CATEGORY:").size();
    while (i < line.size() && is_blank(line[i].c)) ++i;
    std::u32string name;
    Pos at = i < line.size() ? line[i].pos : Pos{line.back().pos.line, line.back().pos.col + 1};
    for (std::size_t k = i; k < line.size(); ++k) name += line[k].c;
    if (section_from(file, name, at, current) && chunk.lines.size() > 1)
        errors.push_back({file, chunk.lines[1].front().pos, "leave a blank line after the $CATEGORY line"});
}

// A $ line other than $CATEGORY: a misspelt one is read as what was meant, once said.
void Parser::dollar_line(const std::string& file, const Chunk& chunk, char& current) {
    const SourceLine& line = chunk.lines.front();
    std::size_t i = 0;
    while (is_blank(line[i].c)) ++i;
    const Pos at = line[i].pos;
    std::u32string word, upper;
    std::size_t k = i;
    while (k < line.size() && line[k].c != U':' && !is_blank(line[k].c)) {
        word += line[k].c;
        upper += line[k].c >= U'a' && line[k].c <= U'z' ? line[k].c - 32 : line[k].c;
        ++k;
    }
    const bool meant = distance(upper, U"$CATEGORY") <= 3;
    if (!meant) {
        errors.push_back({file, at, "unknown line '" + to_utf8(word) + "': the only $ line is $CATEGORY: A, B or C"});
        return;
    }
    errors.push_back({file, at, "unknown line '" + to_utf8(word) + "': did you mean $CATEGORY?"});
    if (k < line.size() && line[k].c == U':') ++k;
    while (k < line.size() && is_blank(line[k].c)) ++k;
    std::u32string name;
    Pos name_at = k < line.size() ? line[k].pos : Pos{line.back().pos.line, line.back().pos.col + 1};
    for (std::size_t j = k; j < line.size(); ++j) name += line[j].c;
    section_from(file, name, name_at, current, false);  // one message is enough
}

namespace {

// A section-A stem with its answers block at the end, as Moodle writes every question: a run of
// underscores in the text marks the gap. The index of the run's first underscore and its length.
struct Run {
    std::size_t at, size;
};
std::vector<Run> underscore_runs(const Text& t) {
    std::vector<Run> out;
    for (std::size_t i = 0; i < t.chars.size();) {
        std::size_t k = i;
        while (k < t.chars.size() && t.chars[k] == U'_') ++k;
        if (k - i >= 3) out.push_back({i, k - i});
        i = k == i ? i + 1 : k;
    }
    return out;
}

// The number in a title of the form Q<number>, or 0.
int titled_number(const std::u32string& title) {
    if (title.size() < 2 || title.size() > 5 || (title[0] != U'Q' && title[0] != U'q')) return 0;
    int n = 0;
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] < U'0' || title[i] > U'9') return 0;
        n = n * 10 + static_cast<int>(title[i] - U'0');
    }
    return n;
}

}  // namespace

namespace {

// The question's title, ::title:: (a single colon belongs to it); false when it is not closed.
bool read_title(Cursor& in, QuestionReader& r, Text& title, Pos& title_at) {
    if (!in.looking_at(U"::")) return true;
    title_at = in.pos();
    in.skip(2);
    for (;;) {
        if (!r.read(kTitle, title)) return false;
        if (in.done()) return r.fail(title_at, "the title is not closed with ::"), false;
        if (in.looking_at(U"::")) break;
        title.push(U':', in.pos());
        in.skip(1);
    }
    in.skip(2);
    return true;
}

// The opening { of the answers block, and what follows it when it is no multiple choice.
bool open_block(Cursor& in, QuestionReader& r, Pos start, Pos& block) {
    if (in.done()) return r.fail(start, "no answers block: a question needs { with four answers }"), false;
    block = in.pos();
    in.skip(1);  // {
    in.skip_blanks();
    if (in.peek() == U'}')
        return r.fail(block, "empty answers block: give four answers (essay questions are not supported)"), false;
    if (in.peek() == U'#')
        return r.fail(in.pos(), "numerical questions are not supported: give four answers with = and ~"), false;
    if (true_false(in))
        return r.fail(in.pos(), "true/false questions are not supported: give four answers with = and ~"), false;
    if (in.peek() != U'=' && in.peek() != U'~' && !in.done())
        return r.fail(in.pos(), "expected = or ~ to begin an answer"), false;
    return true;
}

// What the answers block holds besides the answers themselves.
struct Block {
    Format format = Format::plain;  // the question's: of the texts without a marker of their own
    std::vector<Diagnostic> notes;  // what [html] text lost or changed on its way to plain text
    Pos at;                         // its opening {
    std::vector<Pos> rights;        // where each = stands
    Pos general_at{};               // the general feedback (####), if any
    bool general = false;
};

// One answer, = or ~, with its feedback; false on a problem, which r has been told.
bool read_answer(Cursor& in, QuestionReader& r, Block& b, SourceQuestion& q) {
    Answer a;
    a.at = in.pos();
    if (b.general) return r.fail(a.at, "answers come before the general feedback (####)"), false;
    if (in.peek() == U'=') b.rights.push_back(a.at);
    in.skip(1);
    if (in.peek() == U'%')
        return r.fail(in.pos(),
                      "answer weights (%50%) are not supported: mark one answer with = and the others with ~"),
               false;
    const Format f = format_marker(in, r, b.format);
    Text text;
    if (f == Format::refused || !r.read(kAnswerText, text)) return false;
    as_plain(f, text, "answer", false, b.notes);
    a.text = trimmed(text);
    if (a.text.chars.empty()) return r.fail(a.at, "empty answer"), false;
    if (in.peek() == U'#' && !in.looking_at(U"####")) {
        in.skip(1);
        const Format ff = format_marker(in, r, b.format);
        if (ff == Format::refused || !r.read(kFeedback, a.feedback)) return false;
        as_plain(ff, a.feedback, "feedback", false, b.notes);
    }
    q.answers.push_back(std::move(a));
    return true;
}

// The general feedback, ####, once.
bool read_general(Cursor& in, QuestionReader& r, Block& b, SourceQuestion& q) {
    b.general_at = in.pos();
    in.skip(4);
    if (b.general) return r.fail(b.general_at, "a second general feedback (####)"), false;
    b.general = true;
    const Format f = format_marker(in, r, b.format);
    if (f == Format::refused || !r.read(kGeneral, q.general)) return false;
    as_plain(f, q.general, "general feedback", false, b.notes);
    return true;
}

// The answers and the feedback up to the closing }, which is passed.
bool read_block(Cursor& in, QuestionReader& r, Block& b, SourceQuestion& q) {
    for (;;) {
        in.skip_blanks();
        if (in.done())
            return r.fail(b.at, "the answers block is not closed with } (a blank line ends a question)"), false;
        if (in.peek() == U'}') break;
        // Only ####, = or ~ can stand here: answer text and feedback stop at nothing else.
        if (!(in.looking_at(U"####") ? read_general(in, r, b, q) : read_answer(in, r, b, q))) return false;
    }
    in.skip(1);  // }
    return true;
}

// Four answers, one of them right.
void count_answers(QuestionReader& r, const Block& b, SourceQuestion& q) {
    if (q.answers.size() != 4) r.fail(b.at, "expected four answers, found " + std::to_string(q.answers.size()));
    if (b.rights.size() != 1)
        r.fail(b.rights.size() > 1 ? b.rights[1] : b.at,
               "expected one right answer (=), found " + std::to_string(b.rights.size()));
    for (std::size_t k = 0; k < q.answers.size(); ++k)
        if (b.rights.size() == 1 && q.answers[k].at == b.rights[0]) q.right = static_cast<int>(k);
}

// Section A's stem with its gap: where the block stands; or, with the block at the end (Moodle's
// form), where a run of underscores does.
void stem_with_gap(QuestionReader& r, const Block& b, const Text& before, const Text& after, SourceQuestion& q) {
    const std::vector<Run> runs = trimmed(after).chars.empty() ? underscore_runs(before) : std::vector<Run>{};
    if (runs.size() > 1) r.fail(before.pos[runs[1].at], "a second gap (a run of underscores): a question has one");
    if (runs.size() == 1) {
        const Run& g = runs.front();
        for (std::size_t k = 0; k < g.at; ++k) q.stem.push(before.chars[k], before.pos[k]);
        for (char32_t c : kGap) q.stem.push(c, before.pos[g.at]);
        for (std::size_t k = g.at + g.size; k < before.chars.size(); ++k) q.stem.push(before.chars[k], before.pos[k]);
    } else {
        q.stem = before;
        for (char32_t g : kGap) q.stem.push(g, b.at);
    }
    q.stem.append(after);
}

// Sections B and C: the block ends the question.
void stem_before_block(QuestionReader& r, const Text& before, const Text& after, SourceQuestion& q) {
    q.stem = before;
    const Text rest = trimmed(after);
    if (!rest.chars.empty())
        r.fail(rest.pos.front(), std::string("text after the answers block: in section ") + q.section +
                                     " the answers block ends the question");
}

}  // namespace

// The section and number of the question that starts at start: the one its title names (titled,
// 0 for none) when that is a number of its section, else the one after the section's last. False
// when it cannot have one (no section yet, its section full, or its number given before), which
// is said.
bool Parser::number_question(const std::string& file, Pos start, int titled, char& current, SourceQuestion& q) {
    if (current == kNoSection) {  // after a bad $CATEGORY line, which has been said
        left_out_ = true;
        return false;
    }
    const Section* sec = section_named(current);
    if (!sec) {
        errors.push_back({file, start, "a question before any $CATEGORY line (write $CATEGORY: A, B or C first)"});
        current = kNoSection;  // said once: the questions after it are left out too
        left_out_ = true;
        return false;
    }
    const int index = static_cast<int>(sec - kSections);
    const bool named = titled >= sec->first && titled < sec->first + sec->count;
    if (!named && next_[index] >= sec->first + sec->count) {
        errors.push_back({file, start,
                          std::string("section ") + sec->name + " already has its " + std::to_string(sec->count) +
                              " questions (" + std::to_string(sec->first) + " to " +
                              std::to_string(sec->first + sec->count - 1) + ")"});
        return false;
    }
    const int number = named ? titled : next_[index];
    next_[index] = number + 1;
    last_file_[index] = file;
    if (auto before = placed_.find(number); before != placed_.end()) {
        errors.push_back({file, start,
                          "question " + std::to_string(number) + " is given twice: it is given first at " +
                              before->second.file + ":" + std::to_string(before->second.pos.line) + ":" +
                              std::to_string(before->second.pos.col) +
                              (named ? " (a title Q<number> names the question)" : "")});
        return false;
    }
    placed_[number] = {file, start, "", ""};
    q.file = file;
    q.at = start;
    q.section = current;
    q.number = number;
    return true;
}

// The warnings of a question that compiles: a title that names another number, a section-A
// question without an explanation.
void Parser::warn(const std::string& file, const SourceQuestion& q, Pos title_at) {
    const std::string number = std::to_string(q.number);
    if (int titled = titled_number(q.title.chars); titled && titled != q.number)
        warnings.push_back({file, title_at,
                            "the title says Q" + std::to_string(titled) + ", which is not in section " + q.section +
                                ": this is question " + number + ", after the one before it",
                            "title"});
    const bool explanation = !q.general.blank() || std::any_of(q.answers.begin(), q.answers.end(),
                                                               [](const Answer& a) { return !a.feedback.blank(); });
    if (q.section == 'A' && !explanation)
        warnings.push_back(
            {file, q.at, "question " + number + " has no explanation: give feedback after # or ####", "explanation"});
}

namespace {

// A chunk's lines as one run of characters, each line's end a blank.
Cursor cursor_over(const std::vector<SourceLine>& lines) {
    std::vector<Char> chars;
    for (const SourceLine& line : lines) {
        chars.insert(chars.end(), line.begin(), line.end());
        chars.push_back({U' ', {line.back().pos.line, line.back().pos.col + 1}});
    }
    const Pos end = chars.back().pos;
    return Cursor(std::move(chars), end);
}

}  // namespace

void Parser::question(const std::string& file, const Chunk& chunk, char& current) {
    Cursor in = cursor_over(chunk.lines);
    in.skip_blanks();
    const Pos start = in.pos();

    SourceQuestion q;
    std::vector<Issue> issues;
    QuestionReader r(in, issues);
    auto report = [&] {
        for (const Issue& i : issues) errors.push_back({file, i.pos, i.message});
    };

    Text title, before, after;
    Pos title_at{};
    Block b;
    // The title comes first: it may name the question's number.
    const bool title_read = read_title(in, r, title, title_at);
    if (!number_question(file, start, title_read ? titled_number(trimmed(title).chars) : 0, current, q)) return;
    if (!title_read) return report();
    in.skip_blanks();
    const Format stem_format = format_marker(in, r);
    b.format = stem_format;
    if (stem_format == Format::refused || !r.read(kStemBefore, before) || !open_block(in, r, start, b.at) ||
        !read_block(in, r, b, q))
        return report();
    if (std::optional<Pos> next = in.next_question()) {
        r.fail(*next, "a second question begins here: leave a blank line between two questions");
        const Section& sec = *section_named(q.section);
        int& following = next_[&sec - kSections];
        if (following < sec.first + sec.count)  // it counts, so that the ones after keep their numbers
            placed_.emplace(following++, Diagnostic{file, *next, "", ""});
        return report();
    }
    if (!r.read(kStemAfter, after)) return report();
    as_plain(stem_format, before, "question text", q.section == 'C', b.notes);
    as_plain(stem_format, after, "question text", q.section == 'C', b.notes);

    count_answers(r, b, q);
    if (q.section == 'A')
        stem_with_gap(r, b, before, after, q);
    else
        stem_before_block(r, before, after, q);
    // A numeric entity that names no character is an error of the question, not a warning.
    for (const Diagnostic& d : b.notes)
        if (d.kind == kNotACharacter) r.fail(d.pos, d.message);
    std::erase_if(b.notes, [](const Diagnostic& d) { return d.kind == kNotACharacter; });
    report();
    if (!issues.empty()) return;  // only a question without problems is compiled
    q.title = trimmed(title);
    warn(file, q, title_at);
    for (Diagnostic& d : b.notes) {
        d.file = file;
        warnings.push_back(std::move(d));
    }
    questions.push_back(std::move(q));
}

void Parser::finish(bool from_base) {
    if (left_out_ || from_base) return;  // the counts would only repeat what was said, or need not be full
    for (int i = 0; i < 3; ++i) {
        const Section& s = kSections[i];
        int have = 0;
        for (const auto& [number, where] : placed_) have += number >= s.first && number < s.first + s.count;
        if (have == s.count) continue;
        std::string range = std::to_string(s.first) + " to " + std::to_string(s.first + s.count - 1);
        std::string message = std::string("section ") + s.name + " has " +
                              (have == 0 ? std::string("none") : std::to_string(have)) + " of its " +
                              std::to_string(s.count) + " questions (" + range + ")";
        errors.push_back({last_file_[i], {}, message});
    }
}

}  // namespace banktool
