// Reading GIFT: files split into chunks at blank lines, each chunk a $CATEGORY line or one
// question, each question read character by character with GIFT's escapes.
#include "tools/gift.h"

#include <algorithm>

#include "console/codepage.h"
#include "tools/util.h"

namespace banktool {

std::string Diagnostic::text() const {
    if (file.empty()) return message;
    if (pos.line == 0) return file + ": " + message;
    return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.col) + ": " + message;
}

namespace {
std::pair<int, int> place(Pos p) { return {p.line, p.col}; }
}  // namespace

void Diagnostics::push_back(Diagnostic d) {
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
    bool looking_at(std::u32string_view w) const {
        for (std::size_t k = 0; k < w.size(); ++k)
            if (peek(k) != w[k]) return false;
        return true;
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

struct Parser::Chunk {
    std::vector<SourceLine> lines;
};

void Parser::parse(const std::string& file, std::string_view bytes) {
    // Lines of characters with their places; malformed UTF-8 and control characters are errors.
    std::vector<SourceLine> lines;
    std::size_t at = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") at = 3;  // a byte-order mark
    int line_no = 1;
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
                errors.push_back({file, p, "malformed UTF-8 (byte " + hex_byte(static_cast<unsigned char>(raw[from])) + ")"});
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

    // Chunks: runs of lines between blank lines, comment lines left out.
    char current = 0;  // the category in force; every file names its own
    Chunk chunk;
    auto flush = [&] {
        if (chunk.lines.empty()) return;
        if (begins_with(chunk.lines.front(), U"$CATEGORY:"))
            category(file, chunk, current);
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

void Parser::category(const std::string& file, const Chunk& chunk, char& current) {
    const SourceLine& line = chunk.lines.front();
    std::size_t i = 0;
    while (is_blank(line[i].c)) ++i;
    i += std::u32string_view(U"$CATEGORY:").size();
    while (i < line.size() && is_blank(line[i].c)) ++i;
    std::u32string name;
    Pos at = i < line.size() ? line[i].pos : Pos{line.back().pos.line, line.back().pos.col + 1};
    for (std::size_t k = i; k < line.size(); ++k) name += line[k].c;
    while (!name.empty() && is_blank(name.back())) name.pop_back();
    if (name.size() != 1 || !section_named(static_cast<char>(name[0]))) {
        errors.push_back({file, at, "unknown category '" + to_utf8(name) + "': the sections are A, B and C"});
        current = 0;
        return;
    }
    current = static_cast<char>(name[0]);
    if (chunk.lines.size() > 1)
        errors.push_back({file, chunk.lines[1].front().pos, "leave a blank line after the $CATEGORY line"});
}

void Parser::question(const std::string& file, const Chunk& chunk, char section) {
    std::vector<Char> chars;
    for (const SourceLine& line : chunk.lines) {
        chars.insert(chars.end(), line.begin(), line.end());
        chars.push_back({U' ', {line.back().pos.line, line.back().pos.col + 1}});
    }
    Pos end = chars.back().pos;
    Cursor in(std::move(chars), end);
    in.skip_blanks();
    const Pos start = in.pos();

    const Section* sec = section_named(section);
    if (!sec) {
        errors.push_back({file, start, "a question before any $CATEGORY line (write $CATEGORY: A, B or C first)"});
        return;
    }
    const int index = static_cast<int>(sec - kSections);
    if (next_[index] >= sec->first + sec->count) {
        errors.push_back({file, start, std::string("section ") + sec->name + " already has its " +
                                           std::to_string(sec->count) + " questions (" + std::to_string(sec->first) +
                                           " to " + std::to_string(sec->first + sec->count - 1) + ")"});
        return;
    }
    SourceQuestion q;
    q.file = file;
    q.at = start;
    q.section = section;
    q.number = next_[index]++;
    last_file_[index] = file;

    std::vector<Issue> issues;
    QuestionReader r(in, issues);
    auto report = [&] {
        for (const Issue& i : issues) errors.push_back({file, i.pos, i.message});
    };

    if (in.looking_at(U"::")) {
        Pos open = in.pos();
        in.skip(2);
        Text title;
        for (;;) {
            if (!r.read(kTitle, title)) return report();
            if (in.done()) {
                r.fail(open, "the title is not closed with ::");
                return report();
            }
            if (in.looking_at(U"::")) break;
            title.push(U':', in.pos());  // a single colon belongs to the title
            in.skip(1);
        }
        in.skip(2);
    }
    // Moodle's text formats: its two plain ones are what the screen shows anyway.
    in.skip_blanks();
    for (std::u32string_view format : {U"[plain]", U"[moodle]"})
        if (in.looking_at(format)) in.skip(format.size());
    for (std::u32string_view format : {U"[html]", U"[markdown]"})
        if (in.looking_at(format)) {
            r.fail(in.pos(), to_utf8(format) + " text is not supported: write plain text");
            return report();
        }

    Text before;
    if (!r.read(kStemBefore, before)) return report();
    if (in.done()) {
        r.fail(start, "no answers block: a question needs { with four answers }");
        return report();
    }
    const Pos block = in.pos();
    in.skip(1);  // {
    in.skip_blanks();
    if (in.peek() == U'}') {
        r.fail(block, "empty answers block: give four answers (essay questions are not supported)");
        return report();
    }
    if (in.peek() == U'#') {
        r.fail(in.pos(), "numerical questions are not supported: give four answers with = and ~");
        return report();
    }
    if (true_false(in)) {
        r.fail(in.pos(), "true/false questions are not supported: give four answers with = and ~");
        return report();
    }
    if (in.peek() != U'=' && in.peek() != U'~' && !in.done()) {
        r.fail(in.pos(), "expected = or ~ to begin an answer");
        return report();
    }

    std::vector<Pos> rights;
    Pos feedback_at{}, general_at{};
    bool general = false;
    for (;;) {
        in.skip_blanks();
        if (in.done()) {
            r.fail(block, "the answers block is not closed with } (a blank line ends a question)");
            return report();
        }
        if (in.peek() == U'}') break;
        if (in.looking_at(U"####")) {
            general_at = in.pos();
            in.skip(4);
            if (general) {
                r.fail(general_at, "a second general feedback (####)");
                return report();
            }
            general = true;
            if (!r.read(kGeneral, q.general)) return report();
            continue;
        }
        // Only = or ~ can stand here: answer text and feedback stop at nothing else.
        Answer a;
        a.at = in.pos();
        if (general) {
            r.fail(a.at, "answers come before the general feedback (####)");
            return report();
        }
        if (in.peek() == U'=') rights.push_back(a.at);
        in.skip(1);
        if (in.peek() == U'%') {
            r.fail(in.pos(), "answer weights (%50%) are not supported: mark one answer with = and the others with ~");
            return report();
        }
        Text text;
        if (!r.read(kAnswerText, text)) return report();
        a.text = trimmed(text);
        if (a.text.chars.empty()) {
            r.fail(a.at, "empty answer");
            return report();
        }
        if (in.peek() == U'#' && !in.looking_at(U"####")) {
            if (feedback_at.line == 0) feedback_at = in.pos();
            in.skip(1);
            if (!r.read(kFeedback, a.feedback)) return report();
        }
        q.answers.push_back(std::move(a));
    }
    in.skip(1);  // }

    Text after;
    if (!r.read(kStemAfter, after)) return report();

    if (q.answers.size() != 4)
        r.fail(block, "expected four answers, found " + std::to_string(q.answers.size()));
    if (rights.size() != 1)
        r.fail(rights.size() > 1 ? rights[1] : block,
               "expected one right answer (=), found " + std::to_string(rights.size()));
    for (std::size_t k = 0; k < q.answers.size(); ++k)
        if (rights.size() == 1 && q.answers[k].at == rights[0]) q.right = static_cast<int>(k);

    if (section == 'A') {
        q.stem = before;
        for (char32_t g : kGap) q.stem.push(g, block);
        q.stem.append(after);
    } else {
        q.stem = before;
        std::string in_section = std::string("this question is in section ") + section;
        if (feedback_at.line) r.fail(feedback_at, "feedback is shown only in section A; " + in_section);
        if (general) r.fail(general_at, "feedback is shown only in section A; " + in_section);
        Text rest = trimmed(after);
        if (!rest.chars.empty())
            r.fail(rest.pos.front(), std::string("text after the answers block: in section ") + section +
                                         " the answers block ends the question");
    }
    report();
    if (issues.empty()) questions.push_back(std::move(q));  // only a question without problems is compiled
}

void Parser::finish() {
    for (int i = 0; i < 3; ++i) {
        const Section& s = kSections[i];
        int have = next_[i] - s.first;
        if (have == s.count) continue;
        std::string range = std::to_string(s.first) + " to " + std::to_string(s.first + s.count - 1);
        std::string message = std::string("section ") + s.name + " has " +
                              (have == 0 ? std::string("none") : std::to_string(have)) + " of its " +
                              std::to_string(s.count) + " questions (" + range + ")";
        errors.push_back({last_file_[i], {}, message});
    }
}

}  // namespace banktool
