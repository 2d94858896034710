// The line compiler: normalising, wrapping, reordering with FriBidi, padding and encoding.
#include "tools/line_compiler.h"

#include <fribidi.h>

#include <algorithm>

#include "console/codepage.h"
#include "tools/util.h"

namespace banktool {
namespace {

// Typographic punctuation as people's editors type it, and the ASCII that the screen shows.
struct Typographic {
    char32_t from;
    std::u32string_view to;
};
constexpr Typographic kTypographic[] = {
    {0x05F3, U"'"},  {0x05F4, U"\""}, {0x05BE, U"-"},  // geresh, gershayim, maqaf
    {0x2010, U"-"},  {0x2011, U"-"},  {0x2012, U"-"},  {0x2013, U"-"},  {0x2014, U"-"},   {0x2015, U"-"},
    {0x2212, U"-"},  // hyphens, dashes, minus
    {0x2018, U"'"},  {0x2019, U"'"},  {0x201A, U"'"},  {0x201B, U"'"},  {0x2032, U"'"},   {0x201C, U"\""},
    {0x201D, U"\""}, {0x201E, U"\""}, {0x201F, U"\""}, {0x2033, U"\""}, {0x2026, U"..."},  // ellipsis
};

std::u32string_view typographic(char32_t c) {
    for (const Typographic& t : kTypographic)
        if (t.from == c) return t.to;
    return {};
}

// Why c cannot stand in a bank line.
std::string not_shown(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return "control character " + code_point(c) + " in the text";
    const bool hebrew_punctuation = c == 0x05BE || c == 0x05C0 || c == 0x05C3 || c == 0x05C6;
    if (c >= 0x0591 && c <= 0x05C7 && !hebrew_punctuation)
        return "Hebrew point " + code_point(c) + " is not in code page 862 (write the word without points)";
    return "character '" + to_utf8(std::u32string(1, c)) + "' (" + code_point(c) + ") is not in code page 862";
}

// One character on its way to the screen, with the source place it came from.
struct Char {
    char32_t c;
    Pos pos;
};
using Chars = std::vector<Char>;

int width(const Chars& word) {
    return static_cast<int>(
        std::count_if(word.begin(), word.end(), [](const Char& ch) { return !is_bidi_mark(ch.c); }));
}

std::u32string reorder(const std::u32string& logical, Direction dir, std::vector<int>* visual_to_logical) {
    if (logical.empty()) return {};
    const auto n = static_cast<FriBidiStrIndex>(logical.size());
    std::vector<FriBidiChar> in(logical.begin(), logical.end()), out(logical.size());
    std::vector<FriBidiStrIndex> v2l(logical.size());
    FriBidiParType base = dir == Direction::rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (!fribidi_log2vis(in.data(), n, &base, out.data(), nullptr, v2l.data(), nullptr)) {
        out = in;  // cannot happen for a valid length; the line then stays as typed
        for (FriBidiStrIndex i = 0; i < n; ++i) v2l[static_cast<std::size_t>(i)] = i;
    }
    if (visual_to_logical) visual_to_logical->assign(v2l.begin(), v2l.end());
    return {out.begin(), out.end()};
}

// The paragraph's characters as the screen takes them: typographic punctuation in ASCII, tabs as
// blanks, and each character that code page 862 cannot show named in issues.
Chars normalised(const Text& paragraph, std::vector<Issue>& issues) {
    Chars chars;
    for (std::size_t i = 0; i < paragraph.chars.size(); ++i) {
        char32_t c = paragraph.chars[i];
        Pos p = paragraph.pos[i];
        if (std::u32string_view ascii = typographic(c); !ascii.empty()) {
            for (char32_t a : ascii) chars.push_back({a, p});
            continue;
        }
        if (c == U'\t') c = U' ';
        if (c != U' ' && !is_bidi_mark(c) && !console::to_cp862(c)) issues.push_back({p, not_shown(c)});
        chars.push_back({c, p});
    }
    return chars;
}

// The words between the blanks.
std::vector<Chars> words_of(const Chars& chars) {
    std::vector<Chars> words;
    for (const Char& ch : chars) {
        if (ch.c == U' ') {
            if (!words.empty() && !words.back().empty()) words.emplace_back();
        } else {
            if (words.empty()) words.emplace_back();
            words.back().push_back(ch);
        }
    }
    if (!words.empty() && words.back().empty()) words.pop_back();
    return words;
}

// Words wrapped greedily in logical order: a line takes as many words as fit in room, with one
// blank between them. A word longer than room goes to issues, and stands on a line of its own.
std::vector<Chars> wrapped(const std::vector<Chars>& words, int room, std::vector<Issue>& issues) {
    std::vector<Chars> lines(1);
    int used = 0;
    for (const auto& word : words) {
        int w = width(word);
        if (w > room)
            issues.push_back({word.front().pos, "a word of " + std::to_string(w) +
                                                    " characters does not fit in a line of " + std::to_string(room)});
        if (used > 0 && used + 1 + w > room) {
            lines.emplace_back();
            used = 0;
        }
        if (used > 0) lines.back().push_back({U' ', word.front().pos});
        lines.back().insert(lines.back().end(), word.begin(), word.end());
        used += (used > 0 ? 1 : 0) + w;
    }
    return lines;
}

// One wrapped line as the bank holds it: in display order on its own with the paragraph's
// direction, directional marks dropped, encoded in code page 862, after lead, and right-aligned
// when it reads right to left.
Line displayed(const Chars& line, Direction dir, const std::string& lead, std::vector<Issue>& issues) {
    const int room = kLineWidth - static_cast<int>(lead.size());
    std::u32string logical;
    for (const Char& ch : line) logical += ch.c;
    std::vector<int> v2l;
    std::u32string visual = reorder(logical, dir, &v2l);

    std::string text;
    for (std::size_t i = 0; i < visual.size(); ++i) {
        if (is_bidi_mark(visual[i])) continue;
        auto byte = console::to_cp862(visual[i]);
        const Char& from = line[static_cast<std::size_t>(v2l[i])];
        if (!byte && console::to_cp862(from.c))  // only a mirrored bracket can get here
            issues.push_back({from.pos, "'" + to_utf8(std::u32string(1, from.c)) + "' shows mirrored as " +
                                            code_point(visual[i]) + ", which is not in code page 862"});
        text += static_cast<char>(byte.value_or('?'));
    }
    // A blank that a dropped mark leaves at either end of the line takes no place either.
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    text.erase(text.find_last_not_of(' ') + 1);
    std::string bytes = lead;
    if (dir == Direction::rtl && static_cast<int>(text.size()) < room)
        bytes.append(static_cast<std::size_t>(room) - text.size(), ' ');
    bytes += text;
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (bytes.size() > static_cast<std::size_t>(kLineWidth)) bytes.resize(kLineWidth);
    return {std::move(bytes), line.empty() ? Pos{} : line.front().pos};
}

}  // namespace

void Text::append(const Text& t) {
    chars += t.chars;
    pos.insert(pos.end(), t.pos.begin(), t.pos.end());
}

bool Text::blank() const { return std::all_of(chars.begin(), chars.end(), is_blank); }

Text trimmed(const Text& t) {
    const auto [first, last] = trim_blanks(t.chars);
    Text out;
    out.chars = t.chars.substr(first, last - first);
    out.pos.assign(t.pos.begin() + static_cast<long>(first), t.pos.begin() + static_cast<long>(last));
    return out;
}

std::vector<Text> Text::paragraphs() const {
    std::vector<Text> out(1);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == U'\n')
            out.emplace_back();
        else
            out.back().push(chars[i], pos[i]);
    }
    for (Text& t : out) t = trimmed(t);
    return out;
}

bool is_bidi_mark(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

Direction direction_of(std::u32string_view paragraph) {
    if (!paragraph.empty() && paragraph.front() == kLrm) return Direction::ltr;
    if (!paragraph.empty() && paragraph.front() == kRlm) return Direction::rtl;
    return std::any_of(paragraph.begin(), paragraph.end(), is_hebrew) ? Direction::rtl : Direction::ltr;
}

std::vector<Line> lay_out(const Text& paragraph, std::string_view prefix, std::vector<Issue>& issues) {
    const Chars chars = normalised(paragraph, issues);
    std::u32string all;
    for (const Char& ch : chars) all += ch.c;
    const Direction dir = direction_of(all);

    const std::string lead(prefix), indent(prefix.size(), ' ');
    std::vector<Line> out;
    for (const Chars& line : wrapped(words_of(chars), kLineWidth - static_cast<int>(prefix.size()), issues))
        out.push_back(displayed(line, dir, out.empty() ? lead : indent, issues));
    return out;
}

std::u32string to_logical(std::u32string_view visual, Direction dir) {
    std::u32string out = reorder(std::u32string(visual), dir, nullptr);
    std::erase_if(out, is_bidi_mark);
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) console::append_utf8(out, c);
    return out;
}

std::u32string from_cp862(std::string_view bytes) {
    std::u32string out;
    for (unsigned char b : bytes) out += console::kGlyph[b];
    return out;
}

}  // namespace banktool
