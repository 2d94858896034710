// The bank source format: GIFT, Moodle's plain-text quiz format, restricted to four-option
// multiple-choice questions in sections A, B and C.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drill/section_bounds.h"
#include "tools/line_compiler.h"

namespace banktool {

// A problem in a source file, printed as "file:line:column: message".
struct Diagnostic {
    Diagnostic() = default;
    Diagnostic(std::string file_, Pos pos_, std::string message_, std::string kind_ = {})
        : file(std::move(file_)), pos(pos_), message(std::move(message_)), kind(std::move(kind_)) {}
    std::string file;  // empty for a problem of the bank as a whole
    Pos pos;
    std::string message;
    std::string kind;  // of a warning: what it warns of, so that many of one kind can be said in one line
    std::string text() const;
};

// Problems as they are found. Of each file only the first kShown by place are kept, and the
// others counted, so that a file of nothing but bad bytes costs neither memory nor pages of output;
// problems without a place (of a whole section, three at most) are always kept.
class Diagnostics {
public:
    static constexpr std::size_t kShown = 20;

    void push_back(Diagnostic d);
    bool empty() const { return kept_.empty(); }
    std::size_t size() const { return kept_.size(); }  // the kept ones
    std::size_t total() const { return kept_.size() + dropped_total_; }
    const Diagnostic& front() const { return kept_.front(); }
    std::vector<Diagnostic>::const_iterator begin() const { return kept_.begin(); }
    std::vector<Diagnostic>::const_iterator end() const { return kept_.end(); }
    const std::vector<Diagnostic>& kept() const { return kept_; }                   // in the order they were found
    const std::map<std::string, std::size_t>& dropped() const { return dropped_; }  // not kept, by file
    // How many of a kind were pushed, kept or not.
    std::size_t count_of(const std::string& kind) const {
        auto k = kinds_.find(kind);
        return k == kinds_.end() ? 0 : k->second;
    }

private:
    struct Kept {
        std::size_t count = 0;
        Pos last;  // the place of the latest of them
    };
    std::vector<Diagnostic> kept_;
    std::map<std::string, Kept> kept_of_;
    std::map<std::string, std::size_t> dropped_;
    std::map<std::string, std::size_t> kinds_;
    std::size_t dropped_total_ = 0;
};

struct Answer {
    Pos at;         // its = or ~
    Text text;      // what the option says
    Text feedback;  // after #
};

// One question as its source gives it.
struct SourceQuestion {
    std::string file;
    Pos at;                       // where its text begins
    char section = 'A';           // 'A', 'B' or 'C'
    int number = 0;               // 1 to 120
    Text title;                   // between :: and ::, which the screen does not show
    Text stem;                    // in section A with the gap line in place of the answers block
    std::vector<Answer> answers;  // four, in the order that gives the letters A to D
    int right = 0;                // index of the right answer
    Text general;                 // general feedback (after ####)
};

// The gap line that stands in a section-A stem where the answers block is.
inline constexpr std::u32string_view kGap = U"__________";

// The sections: their letters, first question numbers and sizes.
struct Section {
    char name;
    int first;
    int count;
};
inline constexpr Section kSections[] = {{drill::kSectionA.name, drill::kSectionA.first, drill::kSectionA.count()},
                                        {drill::kSectionB.name, drill::kSectionB.first, drill::kSectionB.count()},
                                        {drill::kSectionC.name, drill::kSectionC.first, drill::kSectionC.count()}};
inline constexpr int kQuestions = drill::kLastQuestion;
const Section* section_named(char name);
const Section& section_of(int question);
// Whether the drill always lists a question's explanation, so that its run must lie inside xr.dat:
// those of section A. Sections B and C list theirs only when it holds lines inside xr.dat.
inline bool explanation_required(int question) { return drill::kSectionA.holds(question); }

// Moodle's [html] text turned into plain text: <p> and <br> become paragraph breaks, the common
// entities and numeric ones become their characters, source line ends and GIFT's \n are blanks as
// in HTML. In the text that holds the marked word (marked_word), <b>, <strong> and <u> mark it as
// the drill does, in capitals. Every other tag and unknown entity is dropped, never shown. What
// was dropped or changed goes to notes as warnings (without a file), each named once a text; where
// tells in what text it stands.
Text from_html(const Text& html, const std::string& where, bool marked_word, std::vector<Diagnostic>& notes);

// Reads source files in the order given. A question titled Q<number> with a number of its section
// is that question; any other takes the number after the one before it in its section (the first
// of a section its first number), so that the questions of a section are numbered on from file to
// file. Every problem found goes to errors, and reading goes on with the next question.
class Parser {
public:
    void parse(const std::string& file, std::string_view utf8);
    // Ends the reading: checks that every section has all its questions, unless the questions left
    // out come from a base bank.
    void finish(bool from_base = false);

    std::vector<SourceQuestion> questions;
    Diagnostics errors;
    // What builds but is likely a mistake: a title that names another question, a section-A
    // question without an explanation.
    Diagnostics warnings;

private:
    struct Chunk;
    void category(const std::string& file, const Chunk& chunk, char& current);
    void dollar_line(const std::string& file, const Chunk& chunk, char& current);
    bool section_from(const std::string& file, std::u32string name, Pos at, char& current, bool say = true);
    void question(const std::string& file, const Chunk& chunk, char& current);
    bool number_question(const std::string& file, Pos start, int titled, char& current, SourceQuestion& q);
    void warn(const std::string& file, const SourceQuestion& q, Pos title_at);

    // next question number in each section
    int next_[3] = {kSections[0].first, kSections[1].first, kSections[2].first};
    std::string last_file_[3];          // where each section's last question came from
    std::map<int, Diagnostic> placed_;  // where each question number was given
    // Questions were left out after an error that names their section or their file as a whole
    // (a bad $CATEGORY line, a file that is not UTF-8): the counts of the sections would only
    // repeat it, and are not said.
    bool left_out_ = false;
};

}  // namespace banktool
