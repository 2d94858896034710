// The line compiler: a paragraph as people type it (Unicode, logical order) laid out as the text
// lines of the question bank (code page 862, display order, at most 70 characters), and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace banktool {

inline constexpr int kLineWidth = 70;  // characters of a bank line, shown from column 3

// A place in a source file: line and column, both counted from 1; the column counts characters,
// not bytes. Line 0 means no place (text that did not come from a file).
struct Pos {
    int line = 0;
    int col = 0;
    bool operator==(const Pos&) const = default;
};

// A problem found at a place in the source.
struct Issue {
    Pos pos;
    std::string message;
};

// Text with the source place of each character. U+000A inside it stands for a paragraph break
// (GIFT's \n); line ends of the source file are blanks by the time text gets here.
struct Text {
    std::u32string chars;
    std::vector<Pos> pos;  // one per character

    void push(char32_t c, Pos p) {
        chars.push_back(c);
        pos.push_back(p);
    }
    void append(const Text& t);
    bool blank() const;  // nothing but blanks
    // The paragraphs between breaks, blanks at their ends trimmed.
    std::vector<Text> paragraphs() const;
};

// The text without the blanks at its ends.
Text trimmed(const Text& t);

// One bank line in display order and code page 862, with the source place of its first
// character.
struct Line {
    std::string bytes;
    Pos pos;
};

enum class Direction { ltr, rtl };

// A paragraph reads right to left when it holds a Hebrew letter, left to right otherwise; a
// left-to-right or right-to-left mark (U+200E, U+200F) as its first character decides instead.
Direction direction_of(std::u32string_view paragraph);

// Lays out one paragraph (no breaks inside): typographic punctuation turned into ASCII, blanks
// run together, wrapped at word boundaries, each line put in display order on its own with the
// paragraph's direction, a right-to-left line padded on the left so that it ends at character 70,
// directional marks dropped, and encoded in code page 862. The first line begins with prefix (an
// option tag such as "(A) " or "(C) COR "); the lines after it are indented by as many blanks, so
// that they never begin with a tag. Characters that code page 862 cannot show, and words longer
// than a line, go to issues.
std::vector<Line> lay_out(const Text& paragraph, std::string_view prefix, std::vector<Issue>& issues);

// The logical order of a line's text as shown (without its tag or padding), read with the
// direction of its paragraph. Reordering is its own inverse for ordinary text; where it is not, the
// caller lays the result out again to see whether it gives the same line.
std::u32string to_logical(std::u32string_view visual, Direction dir);

// Whether c is one of the directional marks and embeddings that steer the reordering; they take
// no place on the screen and are dropped once a line is in display order.
bool is_bidi_mark(char32_t c);

inline constexpr char32_t kLrm = 0x200E;  // left-to-right mark
inline constexpr char32_t kRlm = 0x200F;  // right-to-left mark
inline constexpr char32_t kLro = 0x202D;  // left-to-right override
inline constexpr char32_t kPdf = 0x202C;  // pop directional formatting

std::string to_utf8(std::u32string_view s);
std::u32string from_cp862(std::string_view bytes);  // bank bytes as the characters they show

}  // namespace banktool
