// Laying out questions, assembling the bank, and refusing a bank that the check would reject.
#include "tools/compile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>

namespace banktool {
namespace {

// Lays out each paragraph of text: the first begins with prefix, the others are indented as far.
void add_paragraphs(const Text& text, const std::string& prefix, Pos fallback, std::vector<Line>& out,
                    std::vector<Issue>& issues) {
    const auto paragraphs = text.paragraphs();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // Later paragraphs get as many spaces as the prefix has bytes: with "(B) " as the prefix,
        // the second paragraph of that answer starts four columns in.
        const std::string lead = i == 0 ? prefix : std::string(prefix.size(), ' ');
        for (Line& line : lay_out(paragraphs[i], lead, issues)) {
            if (line.pos.line == 0) line.pos = fallback;
            out.push_back(std::move(line));
        }
    }
}

// A record takes at most 70 bytes: a line of 75 would lose its last five here without a message,
// while a shorter one stores its own length.
drill::TXT record_of(const std::string& bytes) {
    drill::TXT t;
    t.length = static_cast<uint8_t>(std::min<std::size_t>(bytes.size(), 70));
    std::memcpy(t.chars, bytes.data(), t.length);
    return t;
}

// The check that `check` makes, on each question that was read, placed back in the source.
void check_placed(const Bank& bank, const std::vector<SourceQuestion>& sources,
                  const std::vector<CompiledQuestion>& compiled, Diagnostics& found) {
    // Maps a question's number to its index in compiled. The same index is used on sources, so the
    // two vectors must run in parallel, one compiled question for each source question.
    std::map<int, std::size_t> by_number;
    for (std::size_t i = 0; i < compiled.size(); ++i) by_number[compiled[i].number] = i;
    for (const QuestionView& view : readable_questions(bank)) {
        auto at_index = by_number.find(view.number);
        // A question of the bank that no source holds came from the base; it has no place to point
        // at, and fill_from_base has already checked it.
        if (at_index == by_number.end()) continue;
        const SourceQuestion& source = sources[at_index->second];
        const CompiledQuestion& lines_of = compiled[at_index->second];
        for (const Problem& p : check_question(bank, view)) {
            const auto& run = p.explanation ? lines_of.explanation : lines_of.lines;
            // p.line counts from the start of its own run, explanation or lines, not from the
            // start of xr.dat. A negative one concerns the question as a whole and is placed where
            // the question begins.
            Pos at = p.line >= 0 ? run[static_cast<std::size_t>(p.line)].pos : source.at;
            found.push_back({source.file, at, "question " + std::to_string(view.number) + ": " + p.what});
        }
    }
}

// The problems in the order of the files and of the places in them, those without a place (of a
// whole section) after them all; after each file's problems, how many more it has.
std::vector<Diagnostic> in_order(const Diagnostics& found, const std::vector<SourceFile>& files) {
    std::map<std::string, std::size_t> order;
    for (std::size_t i = 0; i < files.size(); ++i) order.emplace(files[i].name, i);
    auto rank = [&](const Diagnostic& d) {
        auto f = order.find(d.file);
        // files.size() is one more than the last file's index, so problems without a place sort
        // behind those of all the named files.
        if (d.pos.line == 0) return std::make_tuple(files.size(), 0, 0);
        return std::make_tuple(f == order.end() ? files.size() : f->second, d.pos.line, d.pos.col);
    };
    std::vector<Diagnostic> out = found.kept();
    // Stable, so that problems with an equal rank stay in the order in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
    for (const auto& [file, more] : found.dropped()) {
        auto f = order.find(file);
        const auto after = std::make_tuple(f == order.end() ? files.size() : f->second, INT_MAX, INT_MAX);
        auto at = std::find_if(out.begin(), out.end(), [&](const Diagnostic& d) { return rank(d) > after; });
        out.insert(at,
                   {file, {}, std::to_string(more) + (more == 1 ? " more problem" : " more problems") + ", not shown"});
    }
    return out;
}

}  // namespace

std::string option_prefix(int k, bool cor) {
    // For example, k = 2 gives "(C) ", and with cor "(C) COR ", which also makes the indent of the
    // entry's later paragraphs eight wide.
    std::string tag = {'(', static_cast<char>('A' + k), ')', ' '};
    return cor ? tag + "COR " : tag;
}

CompiledQuestion compile_question(const SourceQuestion& q, std::vector<Diagnostic>& errors) {
    CompiledQuestion c;
    c.number = q.number;
    c.ta = static_cast<char>('A' + q.right);
    std::vector<Issue> issues;
    if (!q.stem.blank()) add_paragraphs(q.stem, "", q.at, c.lines, issues);
    for (std::size_t k = 0; k < q.answers.size(); ++k)
        add_paragraphs(q.answers[k].text, option_prefix(static_cast<int>(k)), q.answers[k].at, c.lines, issues);

    // The explanation: the general feedback in the colour of the opening lines, then, when any
    // answer has feedback, one entry per option beginning with its tag.
    if (!q.general.blank()) add_paragraphs(q.general, "", q.at, c.explanation, issues);
    // One answer with feedback is enough for the loop below to go through all of them, so
    // add_paragraphs is also called for answers whose feedback is blank.
    const bool per_answer =
        std::any_of(q.answers.begin(), q.answers.end(), [](const Answer& a) { return !a.feedback.blank(); });
    if (per_answer)
        for (std::size_t k = 0; k < q.answers.size(); ++k) {
            const int option = static_cast<int>(k);
            add_paragraphs(q.answers[k].feedback, option_prefix(option, option == q.right), q.answers[k].at,
                           c.explanation, issues);
        }
    for (Issue& i : issues) errors.push_back({q.file, i.pos, std::move(i.message)});
    return c;
}

Bank assemble(const std::vector<CompiledQuestion>& questions) {
    Bank bank;
    bank.lines.push_back({});
    // One entry more than there are questions, so that the number itself is the subscript. Runs
    // include both ends, so a first record of 1 with a last of 0 is empty; a question that is not
    // given keeps this entry.
    bank.index.assign(kQuestions + 1, drill::TXT1{0, 1, 0, 1, 0});
    bank.index[0] = {};
    // Sorts a copy, since the argument is const and build passes the base's questions behind those
    // of the sources, out of number order.
    auto by_number = questions;
    std::sort(by_number.begin(), by_number.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    // The number that the next record will get. It must fit in 16 bits, which build makes sure of
    // by counting the lines before it calls assemble.
    auto next = [&] { return static_cast<int16_t>(bank.lines.size()); };
    for (const CompiledQuestion& q : by_number) {
        if (q.number < 1 || q.number > kQuestions) continue;
        drill::TXT1& r = bank.index[static_cast<std::size_t>(q.number)];
        r.TA = q.ta;
        r.T1 = next();
        for (const Line& l : q.lines) bank.lines.push_back(record_of(l.bytes));
        // The last record of the run, itself included. If question 1 has 6 lines and 3 of
        // explanation, T1 = 1, T2 = 6, T3 = 7 and T4 = 9.
        r.T2 = static_cast<int16_t>(next() - 1);
        if (!q.explanation.empty()) {
            r.T3 = next();
            for (const Line& l : q.explanation) bank.lines.push_back(record_of(l.bytes));
            r.T4 = static_cast<int16_t>(next() - 1);
        }
    }
    return bank;
}

std::vector<CompiledQuestion> base_questions(const Bank& base) {
    std::vector<CompiledQuestion> out;
    auto lines_of = [&](const std::vector<int>& records) {
        std::vector<Line> lines;
        // The empty position marks a line that comes from no source file.
        for (int r : records) lines.push_back({std::string(base.lines[static_cast<std::size_t>(r)].TX()), {}});
        return lines;
    };
    for (const QuestionView& view : readable_questions(base))
        out.push_back({view.number, view.record.TA, lines_of(view.line_records), lines_of(view.explanation_records)});
    return out;
}

namespace {

// The questions that the sources leave out, from the base: each one that the base cannot give is
// a problem, and so is each problem of theirs that check would name.
void fill_from_base(const BaseBank& base, const std::vector<SourceQuestion>& sources,
                    std::vector<CompiledQuestion>& compiled, std::vector<int>& taken, Diagnostics& found) {
    // Subscripted by question number, as readable is below, so each source question's number must
    // lie within 0 to kQuestions.
    std::vector<bool> given(kQuestions + 1);
    for (const SourceQuestion& q : sources) given[static_cast<std::size_t>(q.number)] = true;
    std::vector<bool> readable(kQuestions + 1);
    for (CompiledQuestion& q : base_questions(base.bank)) {
        readable[static_cast<std::size_t>(q.number)] = true;
        if (given[static_cast<std::size_t>(q.number)]) continue;
        taken.push_back(q.number);
        compiled.push_back(std::move(q));
    }
    for (int n = 1; n <= kQuestions; ++n)
        if (!given[static_cast<std::size_t>(n)] && !readable[static_cast<std::size_t>(n)])
            found.push_back({"",
                             {},
                             "the base bank " + base.name + " cannot give question " + std::to_string(n) +
                                 ", which the sources leave out: its lines lie outside its xr.dat"});
    // The base's problems are looked up in the base bank itself and reported without a file or a
    // place. Questions that the sources replace are passed over, so faults in their old text do
    // not stop the build.
    for (const QuestionView& view : readable_questions(base.bank)) {
        if (given[static_cast<std::size_t>(view.number)]) continue;
        for (const Problem& p : check_question(base.bank, view))
            found.push_back(
                {"", {}, "the base bank " + base.name + ", question " + std::to_string(view.number) + ": " + p.what});
    }
}

}  // namespace

BuildResult build(const std::vector<SourceFile>& files, const BaseBank* base) {
    BuildResult out;
    Parser parser;
    for (const SourceFile& f : files) parser.parse(f.name, f.bytes);
    parser.finish(base != nullptr);
    // A reference, not a copy: what the later steps add joins the parser's own problems, and the
    // totals at the end count them together.
    Diagnostics& found = parser.errors;  // and the layout's and the check's problems after them

    std::vector<CompiledQuestion> compiled;
    // Starts at 1 for the empty record 0 that assemble puts first.
    std::size_t lines = 1;
    for (const SourceQuestion& q : parser.questions) {
        std::vector<Diagnostic> errors;
        compiled.push_back(compile_question(q, errors));
        for (Diagnostic& d : errors) found.push_back(std::move(d));
    }
    // The base's questions go into this copy only, because check_placed needs compiled to stay in
    // step with parser.questions.
    std::vector<CompiledQuestion> all = compiled;
    if (base) fill_from_base(*base, parser.questions, all, out.from_base, found);
    for (const CompiledQuestion& q : all) lines += q.lines.size() + q.explanation.size();
    // Record 0 is counted in, so at the limit of 32,767 the last record is 32,766 and the number
    // after it still fits in int16_t. Beyond the limit no bank is assembled and the placed check
    // is left out.
    if (lines > 32767) {
        found.push_back(
            {"", {}, "the bank needs " + std::to_string(lines) + " lines; record numbers reach only 32,767"});
    } else {
        out.bank = assemble(all);
        check_placed(out.bank, parser.questions, compiled, found);
    }
    out.problems = found.total();
    out.errors = in_order(found, files);
    out.warned = parser.warnings.total();
    out.warnings = in_order(parser.warnings, files);
    // Moved last, after the total and the ordered list have been taken from it.
    out.all_warnings = std::move(parser.warnings);
    return out;
}

}  // namespace banktool
