// The bank source format: GIFT, Moodle's plain-text quiz format, restricted to four-option
// multiple-choice questions in sections A, B and C.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drill/layout.h"
#include "tools/layout.h"

namespace banktool {

// A problem in a source file, printed as "file:line:column: message".
struct Diagnostic {
    std::string file;  // empty for a problem of the bank as a whole
    Pos pos;
    std::string message;
    std::string text() const;
};

struct Answer {
    Pos at;         // its = or ~
    Text text;      // what the option says
    Text feedback;  // after #: section A only
};

// One question as its source gives it.
struct SourceQuestion {
    std::string file;
    Pos at;                       // where its text begins
    char section = 'A';           // 'A', 'B' or 'C'
    int number = 0;               // 1 to 120
    Text stem;                    // in section A with the gap line in place of the answers block
    std::vector<Answer> answers;  // four, in the order that gives the letters A to D
    int right = 0;                // index of the right answer
    Text general;                 // general feedback (after ####): section A only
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

// Reads source files in the order given; the questions of a section are numbered on from file to
// file. Every problem found goes to errors, and reading goes on with the next question.
class Parser {
public:
    void parse(const std::string& file, std::string_view utf8);
    // Ends the reading: checks that every section has all its questions.
    void finish();

    std::vector<SourceQuestion> questions;
    std::vector<Diagnostic> errors;

private:
    struct Chunk;
    void category(const std::string& file, const Chunk& chunk, char& current);
    void question(const std::string& file, const Chunk& chunk, char section);

    // next question number in each section
    int next_[3] = {kSections[0].first, kSections[1].first, kSections[2].first};
    std::string last_file_[3];   // where each section's last question came from
};

}  // namespace banktool
