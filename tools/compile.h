// From source questions to a bank: each question laid out as screen lines, the lines put into
// xr.dat in question order and indexed in xr.ind.
#pragma once

#include <string>
#include <vector>

#include "tools/bankcheck.h"
#include "tools/gift.h"

namespace banktool {

// A question's lines as they go into the bank.
struct CompiledQuestion {
    int number = 0;
    char ta = 'A';
    std::vector<Line> lines;        // stem and options, in screen order
    std::vector<Line> explanation;  // general feedback, then one entry per option
};

// The option tag of answer k (0 to 3) and, for the right answer's explanation line, the COR marker.
std::string option_prefix(int k, bool cor = false);

// Lays out one question; problems with its text go to errors.
CompiledQuestion compile_question(const SourceQuestion& q, std::vector<Diagnostic>& errors);

// The bank of questions 1 to 120, in number order: xr.dat record 0 is an empty line and each
// question's lines follow one another, its explanation after them; an empty run is T3 = 1, T4 = 0.
Bank assemble(const std::vector<CompiledQuestion>& questions);

// Sources to bank: parsed, laid out and checked as `check` would check the result. The bank is
// usable only when errors is empty. errors holds each file's first problems in the order of the
// files and of the places in them, and after them a line that counts the rest; problems counts
// them all.
struct BuildResult {
    Bank bank;
    std::vector<Diagnostic> errors;
    std::size_t problems = 0;
    std::vector<Diagnostic> warnings;  // in the same order; they do not stop the build
    std::size_t warned = 0;            // all of them, shown or not
    Diagnostics all_warnings;          // as found, with the count of each kind
    std::vector<int> from_base;        // the questions taken from the base bank, in number order
};
struct SourceFile {
    std::string name;
    std::string bytes;
};

// A compiled bank whose questions stand in for those that the sources leave out; name is how
// messages call it.
struct BaseBank {
    std::string name;
    Bank bank;
};

// With a base, the sources may hold only some questions: each takes the place that its title or
// its position names, and the others are the base's own, line for line.
BuildResult build(const std::vector<SourceFile>& files, const BaseBank* base = nullptr);

// The questions a base bank gives, as they go into a bank; a question that it cannot give (its
// runs outside its xr.dat) is left out.
std::vector<CompiledQuestion> base_questions(const Bank& base);

}  // namespace banktool
