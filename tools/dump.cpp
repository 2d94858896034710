// Dumping a bank as GIFT. Each line is read back into logical order and lines are joined into
// paragraphs only where laying the paragraph out again gives the same lines, so that what is
// written builds back to the bank it came from.
#include "tools/dump.h"

#include <algorithm>
#include <map>

#include "drill/section_bounds.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "tools/compile.h"
#include "tools/gift.h"
#include "tools/util.h"

namespace banktool {
namespace {

// The lines that one paragraph lays out as, the way `build` gets them.
std::vector<std::string> lay(const std::u32string& paragraph, const std::string& prefix) {
    Text t;
    for (char32_t c : paragraph) t.push(c, {});
    std::vector<Issue> ignored;
    std::vector<std::string> out;
    for (const Line& l : lay_out(t.paragraphs().front(), prefix, ignored)) out.push_back(l.bytes);
    return out;
}

// A paragraph with the mark that gives it direction dir, when its letters alone would not.
std::u32string with_mark(const std::u32string& text, Direction dir) {
    if (direction_of(text) == dir) return text;
    return (dir == Direction::ltr ? kLrm : kRlm) + text;
}

// One reading of a line: its direction and its text in logical order. An override reading keeps
// the characters as shown, whatever their direction, and stands as a paragraph of its own.
struct Reading {
    Direction dir;
    std::u32string logical;
    bool override_order = false;
};

std::vector<Reading> readings(const std::u32string& visual, std::size_t line_size) {
    std::u32string trimmed = visual.substr(std::min(visual.size(), visual.find_first_not_of(U' ')));
    const bool padded = trimmed.size() < visual.size();
    const bool hebrew = std::any_of(visual.begin(), visual.end(), is_hebrew);
    std::vector<Reading> out = {{Direction::rtl, to_logical(trimmed, Direction::rtl)},
                                {Direction::ltr, to_logical(visual, Direction::ltr)},
                                {Direction::rtl, kLro + trimmed + kPdf, true},
                                {Direction::ltr, kLro + visual + kPdf, true}};
    // A right-to-left line is padded on the left, or, when it fills the line, holds Hebrew.
    if (!(padded || (hebrew && line_size == static_cast<std::size_t>(kLineWidth)))) {
        std::swap(out[0], out[1]);
        std::swap(out[2], out[3]);
    }
    return out;
}

std::string escape(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c == U'\n') {
            out += "\\n";
            continue;
        }
        if (std::u32string_view(U"~=#{}:\\").find(c) != std::u32string_view::npos) out += '\\';
        out += to_utf8(std::u32string(1, c));
    }
    return out;
}

std::u32string join(const std::vector<std::u32string>& paragraphs) {
    std::u32string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) out += (i ? U"\n" : U"") + paragraphs[i];
    return out;
}

// The lines of a run split as the screen treats them: the lines before the first one tagged (A),
// then one entry per tagged line with the untagged lines after it.
struct Entry {
    char letter;
    std::string prefix;
    std::vector<std::string> lines;
};
struct Split {
    std::vector<std::string> head;
    std::vector<Entry> entries;
};

Split split(const std::vector<std::string>& lines, bool explanation) {
    Split s;
    for (const std::string& line : lines) {
        const bool starts = s.entries.empty() ? drill::tagged(line, "(A)") : capital_tag(line);
        if (!starts) {
            (s.entries.empty() ? s.head : s.entries.back().lines).push_back(line);
            continue;
        }
        std::string prefix = line.substr(0, 3) + " ";
        if (explanation && drill::marked_cor(line)) prefix += "COR ";
        s.entries.push_back({line[1], prefix, {line}});
    }
    return s;
}

std::vector<std::string> texts(const Bank& bank, const std::vector<int>& records) {
    std::vector<std::string> out;
    for (int r : records) out.emplace_back(bank.lines[static_cast<std::size_t>(r)].TX());
    return out;
}

std::u32string unlay_joined(const std::vector<std::string>& lines, const std::string& prefix) {
    bool exact = true;
    return join(unlay(lines, prefix, exact));
}

constexpr const char* kHeadings[] = {
    "section A: complete the missing part (questions 1 to 30)",
    "section B: the sentence closest in meaning (questions 31 to 90)",
    "section C: the word or phrase that fits the marked word (questions 91 to 120)",
};
// The category of each section, as Moodle shows it once imported: a category Lurmeta holding one
// per section, each named by its letter and what it asks, which build reads back as the section.
constexpr const char* kCategories[] = {
    "Lurmeta/A - complete the missing part",
    "Lurmeta/B - the sentence closest in meaning",
    "Lurmeta/C - the word or phrase that fits the marked word",
};

// The source of one question, as it stands in its section.
std::string question_source(const Bank& bank, const QuestionView& q) {
    const bool a = drill::kSectionA.holds(q.number);
    const Split lines = split(texts(bank, q.line_records), false);
    const char right = drill::upcase(q.record.TA);

    std::u32string stem = unlay_joined(lines.head, ""), after;
    if (a) {
        std::size_t gap = stem.find(kGap);
        if (gap != std::u32string::npos) {
            after = stem.substr(gap + kGap.size());
            stem.resize(gap);
        }
    }

    std::map<char, std::u32string> feedback;
    const Split expl = split(texts(bank, q.explanation_records), true);
    const std::u32string general = unlay_joined(expl.head, "");
    for (const Entry& e : expl.entries) feedback.emplace(e.letter, unlay_joined(e.lines, e.prefix));

    std::string out = "::Q" + std::to_string(q.number) + ":: " + escape(stem);
    if (!a && !stem.empty()) out += ' ';
    out += "{\n";
    for (const Entry& e : lines.entries) {
        const std::u32string text = unlay_joined(e.lines, e.prefix);
        out += e.letter == right ? '=' : '~';
        if (!text.empty() && text.front() == U'%') out += ' ';  // not to be read as a weight (%50%)
        out += escape(text);
        if (auto f = feedback.find(e.letter); f != feedback.end() && !f->second.empty()) out += "#" + escape(f->second);
        out += '\n';
    }
    if (!general.empty()) out += "####" + escape(general) + "\n";
    out += "}" + escape(after) + "\n";
    return out;
}

// Whether the source of one question builds back to the question's lines; why not, if not.
std::string comes_back(const Bank& bank, const QuestionView& q, const std::string& source) {
    Parser parser;
    parser.parse("dump", std::string("$CATEGORY: ") + section_of(q.number).name + "\n\n" + source);
    if (!parser.errors.empty()) return "its source does not build: " + parser.errors.front().message;
    if (parser.questions.empty()) return "its source holds no question";
    std::vector<Diagnostic> errors;
    CompiledQuestion c = compile_question(parser.questions.front(), errors);
    if (!errors.empty()) return "its source does not build: " + errors.front().message;
    if (c.ta != q.record.TA) return "its correct letter is stored as '" + std::string(1, q.record.TA) + "'";
    auto differs = [&](const std::vector<Line>& got, const std::vector<int>& records, const char* what) -> std::string {
        for (std::size_t i = 0; i < std::max(got.size(), records.size()); ++i) {
            if (i < got.size() && i < records.size() &&
                got[i].bytes == bank.lines[static_cast<std::size_t>(records[i])].TX())
                continue;
            return std::string(what) + " " + std::to_string(i + 1) + " would differ";
        }
        return {};
    };
    if (std::string d = differs(c.lines, q.line_records, "line"); !d.empty()) return d;
    return differs(c.explanation, q.explanation_records, "explanation line");
}

// A line's text without what lays out before it: the tag or the indent (head), a line of the
// head alone as nothing, and on the first line anything three characters long in the tag's place.
std::string content_of(const std::string& line, const std::string& head, bool first) {
    if (line.compare(0, head.size(), head) == 0) return line.substr(head.size());
    if (line == head.substr(0, head.find_last_not_of(' ') + 1)) return {};
    return line.substr(std::min<std::size_t>(line.size(), first ? 3 : 0));
}

}  // namespace

std::vector<std::u32string> unlay(const std::vector<std::string>& lines, const std::string& prefix, bool& exact) {
    exact = true;
    const std::string indent(prefix.size(), ' ');
    auto lead = [&](std::size_t line) { return line == 0 ? prefix : indent; };
    // A paragraph is tried line by line. Wrapping is greedy and each line is put in display order
    // on its own, so a paragraph that lays out as its lines so far takes one more line exactly when
    // its last line's words followed by the new line's lay out as those two lines: one layout of
    // two lines per line, whatever the paragraph's length.
    struct Paragraph {
        std::u32string text;
        std::u32string last;  // the words of its last line
        Direction dir;
        bool closed;  // takes no further lines
    };
    std::vector<Paragraph> paragraphs;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string content = content_of(line, lead(i), i == 0);
        const std::u32string visual = from_cp862(content);
        const auto options = readings(visual, line.size());

        if (!paragraphs.empty() && !paragraphs.back().closed && !content.empty()) {
            Paragraph& p = paragraphs.back();
            const std::vector<std::string> two = {lines[i - 1], line};
            auto joins = std::find_if(options.begin(), options.end(), [&](const Reading& r) {
                return r.dir == p.dir && !r.override_order &&
                       lay(with_mark(p.last + U' ' + r.logical, p.dir), lead(i - 1)) == two;
            });
            if (joins != options.end()) {
                p.text += U' ' + joins->logical;
                p.last = joins->logical;
                continue;
            }
        }
        if (content.empty()) {
            paragraphs.push_back({U"", U"", Direction::ltr, true});
            if (lay(U"", lead(i)) != std::vector<std::string>{line}) exact = false;
            continue;
        }
        auto alone = std::find_if(options.begin(), options.end(), [&](const Reading& r) {
            return lay(with_mark(r.logical, r.dir), lead(i)) == std::vector<std::string>{line};
        });
        if (alone == options.end()) {
            exact = false;
            alone = options.begin();
        }
        paragraphs.push_back({alone->logical, alone->logical, alone->dir, alone->override_order});
    }

    std::vector<std::u32string> out;
    for (const Paragraph& p : paragraphs) out.push_back(p.text.empty() ? p.text : with_mark(p.text, p.dir));
    return out;
}

DumpResult dump(const Bank& bank) {
    DumpResult out;
    std::map<int, QuestionView> readable;
    for (QuestionView& q : readable_questions(bank)) readable.emplace(q.number, std::move(q));

    for (std::size_t s = 0; s < 3; ++s) {
        const Section& sec = kSections[s];
        out.gift += std::string(s ? "\n" : "") + "// Lurmeta question bank, " + kHeadings[s] + ".\n";
        out.gift += std::string("$CATEGORY: ") + kCategories[s] + "\n";
        for (int n = sec.first; n < sec.first + sec.count; ++n) {
            out.gift += "\n";
            auto found = readable.find(n);
            if (found == readable.end()) {
                out.notes.push_back("question " + std::to_string(n) +
                                    " cannot be read from the bank; its source is left empty");
                out.gift += "::Q" + std::to_string(n) + ":: {\n}\n";
                continue;
            }
            std::string source = question_source(bank, found->second);
            if (std::string why = comes_back(bank, found->second, source); !why.empty())
                out.notes.push_back("question " + std::to_string(n) + " will not come back as it is: " + why);
            out.gift += source;
        }
    }
    return out;
}

}  // namespace banktool
