// Checking each question the way the question screen and the reveal will show it, with their own
// layout: the forms' rows from drill/question.h, the reveal's from drill/reveal.h, the frame's
// from the furniture.
#include "tools/bankcheck.h"

#include <algorithm>

#include "drill/bank.h"
#include "drill/furniture/furniture.h"
#include "drill/question.h"
#include "drill/reveal.h"
#include "tools/gift.h"
#include "tools/util.h"

namespace banktool {
namespace {

constexpr int kLastRow = furniture::kFrameBottom - 1;  // the last row inside the page frame

// The lines a problem lists, as numbers: the first kListed of them and a count of the rest, so
// that a crafted bank of 32,767 lines costs a line of output, not megabytes.
constexpr std::size_t kListed = 10;

std::string join_numbers(const std::vector<int>& lines) {
    std::string out;
    const std::size_t listed = std::min(lines.size(), kListed);
    for (std::size_t i = 0; i < listed; ++i)
        out += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i] + 1);
    if (listed < lines.size()) out += " and " + std::to_string(lines.size() - listed) + " more";
    return out;
}

std::string too_many(int rows) { return " (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " too many)"; }

// A run of records that lies inside xr.dat, as record numbers; false when it does not.
bool run_inside(int16_t first, int16_t last, std::size_t lines, std::vector<int>& out) {
    // Cleared first, so that out holds no records of an earlier run, whichever way the function
    // returns.
    out.clear();
    // An empty run counts as lying inside, with no records, whatever its two numbers are; so this
    // test must come before the range test.
    if (first > last) return true;
    // Here first is at most last, so once first is not negative the cast of last cannot wrap. With
    // 10 lines a last of 9 passes and 10 does not.
    if (first < 0 || static_cast<std::size_t>(last) >= lines) return false;
    // The counter is an int because last may be 32767, which an int16_t counter could not step
    // past to end the loop.
    for (int r = first; r <= last; ++r) out.push_back(r);
    return true;
}

// The correct tag "(X)" of a question.
std::string correct_tag(const QuestionView& q) { return {'(', drill::upcase(q.record.TA), ')'}; }

// What a line's length byte and bytes can get wrong, whatever the line is for.
void check_bytes(const drill::TXT& t, int question, int line, bool explanation, std::vector<Problem>& out) {
    // A length of 70 still passes. The bytes are looked at in either case, so one line can give
    // two problems.
    if (t.length > 70)
        out.push_back({question, "its length byte is " + std::to_string(t.length) + ", above 70", line, explanation});
    std::string_view tx = t.TX();
    for (std::size_t k = 0; k < tx.size(); ++k) {
        // Without the cast, a platform whose char is signed would see bytes from 0x80 up as
        // negative, below 0x20, and report them as control bytes.
        auto b = static_cast<unsigned char>(tx[k]);
        if (b < 0x20 || b == 0x7F) {
            out.push_back({question, "control byte " + hex_byte(b) + " at character " + std::to_string(k + 1), line,
                           explanation});
            // The first control byte speaks for the whole line; going on would add a problem for
            // each further one.
            break;
        }
    }
}

// The correct letter TA itself.
void check_letter(const QuestionView& q, std::vector<Problem>& out) {
    const char ta = q.record.TA;
    if (is_letter(ta)) return;
    auto b = static_cast<unsigned char>(ta);
    out.push_back({q.number,
                   "TA is " + (b > 0x20 && b < 0x7F ? "'" + std::string(1, ta) + "'" : hex_byte(b)) + ", not a letter",
                   -1, false, true});
}

// The question's lines: their bytes, the (A) line that starts the options, and the one line with
// the correct tag, which the reveal flashes.
void check_lines(const Bank& bank, const QuestionView& q, std::vector<Problem>& out) {
    const int n = q.number;
    const std::string tag = correct_tag(q);
    std::vector<int> a_lines, correct_lines;
    for (std::size_t i = 0; i < q.line_records.size(); ++i) {
        const drill::TXT& line = bank.lines[static_cast<std::size_t>(q.line_records[i])];
        check_bytes(line, n, static_cast<int>(i), false, out);
        if (drill::tagged(line.TX(), "(A)")) a_lines.push_back(static_cast<int>(i));
        if (drill::tagged(line.TX(), tag)) correct_lines.push_back(static_cast<int>(i));
    }
    if (a_lines.empty())
        out.push_back({n, "no line begins with (A), so no line is shown as an option"});
    else if (a_lines.size() > 1)
        out.push_back({n,
                       std::to_string(a_lines.size()) + " lines begin with (A) (lines " + join_numbers(a_lines) +
                           "): each starts the options again",
                       a_lines.front()});
    if (!is_letter(q.record.TA)) return;
    if (correct_lines.empty())
        out.push_back({n, "no line begins with the correct tag " + tag});
    else if (correct_lines.size() > 1)
        out.push_back({n,
                       std::to_string(correct_lines.size()) + " lines begin with the correct tag " + tag + " (lines " +
                           join_numbers(correct_lines) + ")",
                       correct_lines.front()});
    else if (!a_lines.empty() && correct_lines.front() < a_lines.front())
        out.push_back(
            {n, "the correct option line " + tag + " stands before the first option (A)", correct_lines.front()});
}

// The rows: inside the frame in section A; above the correct-answer line in sections B and C,
// whose explanation below that line must end inside the frame as well.
void check_rows(const Bank& bank, const QuestionView& q, std::vector<Problem>& out) {
    const int n = q.number;
    const drill::QuestionRows rows = rows_of(bank, q);
    const std::string last = std::to_string(kLastRow);
    if (explanation_required(n)) {
        if (rows.verdict > kLastRow) {
            out.push_back({n, "the verdict row is " + std::to_string(rows.verdict) +
                                  "; the question and its verdict must end by row " + last +
                                  too_many(rows.verdict - kLastRow)});
            return;
        }
    } else if (rows.verdict >= drill::kAnswerLineRow) {
        out.push_back({n, "the verdict row is " + std::to_string(rows.verdict) + "; it must be at most " +
                              std::to_string(drill::kAnswerLineRow - 1) + ", as the correct-answer line on row " +
                              std::to_string(drill::kAnswerLineRow) + " must not overwrite the question" +
                              too_many(rows.verdict - drill::kAnswerLineRow + 1)});
    }
    if (!rows.explanation.empty() && rows.explanation.back() > kLastRow)
        out.push_back({n, "the explanation ends on row " + std::to_string(rows.explanation.back()) +
                              "; it must end by row " + last + too_many(rows.explanation.back() - kLastRow)});
}

// The explanation: its bytes, its option part (from its first line tagged (A)), and the COR
// marker, which must stand under the correct option there.
void check_explanation(const Bank& bank, const QuestionView& q, std::vector<Problem>& out) {
    const int n = q.number;
    std::vector<int> expl_a;
    char owner = 0;
    for (std::size_t i = 0; i < q.explanation_records.size(); ++i) {
        const drill::TXT& record = bank.lines[static_cast<std::size_t>(q.explanation_records[i])];
        const int at = static_cast<int>(i);
        check_bytes(record, n, at, true, out);
        std::string_view line = record.TX();
        if (drill::tagged(line, "(A)")) expl_a.push_back(at);
        if (capital_tag(line) && !expl_a.empty()) owner = line[1];
        if (drill::marked_cor(line) && !expl_a.empty() && is_letter(q.record.TA) && owner != drill::upcase(q.record.TA))
            out.push_back({n,
                           "the explanation marks option (" + std::string(1, owner) +
                               ") as correct (COR), but the answer is " + correct_tag(q),
                           at, true});
    }
    if (expl_a.size() > 1)
        out.push_back({n,
                       "the explanation has " + std::to_string(expl_a.size()) + " lines that begin with (A) (lines " +
                           join_numbers(expl_a) + "): each starts its option part again, after an empty row",
                       expl_a.front(), true});
}

}  // namespace

bool capital_tag(std::string_view tx) {
    return tx.size() >= 3 && tx[0] == '(' && tx[1] >= 'A' && tx[1] <= 'Z' && tx[2] == ')';
}

std::vector<QuestionView> readable_questions(const Bank& bank) {
    std::vector<QuestionView> out;
    const int last = std::min<int>(kQuestions, static_cast<int>(bank.index.size()) - 1);
    for (int n = 1; n <= last; ++n) {
        QuestionView q;
        q.number = n;
        q.record = bank.index[static_cast<std::size_t>(n)];
        if (!run_inside(q.record.T1, q.record.T2, bank.lines.size(), q.line_records)) continue;
        // Sections B and C skip an explanation run outside the file, as the drill does.
        if (!run_inside(q.record.T3, q.record.T4, bank.lines.size(), q.explanation_records) && explanation_required(n))
            continue;
        out.push_back(std::move(q));
    }
    return out;
}

drill::QuestionRows rows_of(const Bank& bank, const QuestionView& q) {
    auto text = [&bank](const std::vector<int>& records) {
        std::vector<std::string> out;
        for (int r : records) out.emplace_back(bank.lines[static_cast<std::size_t>(r)].TX());
        return out;
    };
    return drill::lay_out_rows(section_of(q.number).name, text(q.line_records), text(q.explanation_records));
}

// The four checks run whatever the others find, and their order is the order of the problems. q
// must come from readable_questions, since its record numbers are used as indexes into bank.lines.
std::vector<Problem> check_question(const Bank& bank, const QuestionView& q) {
    std::vector<Problem> out;
    check_letter(q, out);
    check_lines(bank, q, out);
    check_rows(bank, q, out);
    check_explanation(bank, q, out);
    return out;
}

std::vector<std::string> check_dir(const std::string& dir, const Bank& bank) {
    // The drill's check comes first and looks at the directory itself; questions that
    // readable_questions leaves out get no further lines below.
    std::vector<std::string> out = drill::check_bank(dir);
    const std::string dat = path_in(dir, "xr.dat"), ind = path_in(dir, "xr.ind");
    for (const QuestionView& q : readable_questions(bank)) {
        for (const Problem& p : check_question(bank, q)) {
            std::string where = (p.in_index ? ind : dat) + ": question " + std::to_string(q.number);
            // A line of -1 means the question as a whole, and must not be used as an index into
            // the run.
            if (p.line >= 0) {
                const auto& run = p.explanation ? q.explanation_records : q.line_records;
                where += std::string(p.explanation ? ", explanation line " : ", line ") + std::to_string(p.line + 1) +
                         " (record " + std::to_string(run[static_cast<std::size_t>(p.line)]) + ")";
            }
            out.push_back(where + ": " + p.what);
        }
    }
    return out;
}

}  // namespace banktool
