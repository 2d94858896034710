// Reading and writing the two bank files, and checking each question the way the question screen
// and the reveal will show it.
#include "tools/bankcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "drill/bank.h"
#include "drill/layout.h"
#include "drill/question.h"

namespace banktool {
namespace {

bool read_file(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": cannot be read: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

std::string path_in(const std::string& dir, const char* name) { return dir.empty() ? name : dir + "/" + name; }

std::string join_numbers(const std::vector<int>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i] + 1);
    return out;
}

std::string byte_hex(unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// A run of records that lies inside xr.dat, as record numbers; false when it does not.
bool run_inside(int16_t first, int16_t last, std::size_t lines, std::vector<int>& out) {
    out.clear();
    if (first > last) return true;
    if (first < 0 || static_cast<std::size_t>(last) >= lines) return false;
    for (int r = first; r <= last; ++r) out.push_back(r);
    return true;
}

// What a line's length byte and bytes can get wrong, whatever the line is for.
void check_bytes(const drill::TXT& t, int question, int line, bool explanation, std::vector<Problem>& out) {
    if (t.length > 70)
        out.push_back({question, "its length byte is " + std::to_string(t.length) + ", above 70", line, explanation});
    std::string_view tx = t.TX();
    for (std::size_t k = 0; k < tx.size(); ++k) {
        auto b = static_cast<unsigned char>(tx[k]);
        if (b < 0x20 || b == 0x7F) {
            out.push_back({question, "control byte " + byte_hex(b) + " at character " + std::to_string(k + 1), line,
                           explanation});
            break;
        }
    }
}

std::string too_many(int rows) { return " (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " too many)"; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool capital_tag(std::string_view tx) { return tx.size() >= 3 && tx[0] == '(' && tx[1] >= 'A' && tx[1] <= 'Z' && tx[2] == ')'; }

bool Bank::operator==(const Bank& other) const {
    return dat_bytes(*this) == dat_bytes(other) && ind_bytes(*this) == ind_bytes(other);
}

std::string dat_bytes(const Bank& bank) {
    std::string out;
    for (const drill::TXT& t : bank.lines) out.append(reinterpret_cast<const char*>(&t), drill::kTxtSize);
    return out;
}

std::string ind_bytes(const Bank& bank) {
    std::string out;
    for (const drill::TXT1& r : bank.index) {
        unsigned char raw[drill::kTxt1Size];
        drill::encode_txt1(r, raw);
        out.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    return out;
}

bool read_bank(const std::string& dir, Bank& bank, std::string& error) {
    std::string dat, ind;
    if (!read_file(path_in(dir, "xr.dat"), dat, error) || !read_file(path_in(dir, "xr.ind"), ind, error)) return false;
    bank = {};
    for (std::size_t at = 0; at + drill::kTxtSize <= dat.size(); at += drill::kTxtSize) {
        drill::TXT t;
        std::memcpy(&t, dat.data() + at, drill::kTxtSize);
        bank.lines.push_back(t);
    }
    for (std::size_t at = 0; at + drill::kTxt1Size <= ind.size(); at += drill::kTxt1Size)
        bank.index.push_back(drill::decode_txt1(reinterpret_cast<const unsigned char*>(ind.data() + at)));
    return true;
}

bool write_bank(const std::string& dir, const Bank& bank, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Both files are written aside and then moved into place, so that a failed write leaves no
    // half-written bank.
    const std::pair<const char*, std::string> files[] = {{"xr.dat", dat_bytes(bank)}, {"xr.ind", ind_bytes(bank)}};
    for (const auto& [name, bytes] : files) {
        std::string aside = path_in(dir, name) + ".new";
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = aside + ": cannot be written: " + std::strerror(errno);
            return false;
        }
    }
    for (const auto& [name, bytes] : files) {
        std::filesystem::rename(path_in(dir, name) + ".new", path_in(dir, name), ec);
        if (ec) {
            error = path_in(dir, name) + ": cannot be written: " + ec.message();
            return false;
        }
    }
    return true;
}

std::vector<QuestionView> readable_questions(const Bank& bank) {
    std::vector<QuestionView> out;
    const int last = std::min<int>(drill::kLastQuestion, static_cast<int>(bank.index.size()) - 1);
    for (int n = drill::kFirstQuestion; n <= last; ++n) {
        QuestionView q;
        q.number = n;
        q.record = bank.index[static_cast<std::size_t>(n)];
        if (!run_inside(q.record.T1, q.record.T2, bank.lines.size(), q.line_records)) continue;
        if (drill::kSectionA.holds(n) &&
            !run_inside(q.record.T3, q.record.T4, bank.lines.size(), q.explanation_records))
            continue;
        out.push_back(std::move(q));
    }
    return out;
}

Rows rows_of(const Bank& bank, const QuestionView& q) {
    const bool a = drill::kSectionA.holds(q.number);
    Rows rows;
    int row = a ? 4 : 5;
    for (int r : q.line_records) {
        if (drill::tagged(bank.lines[static_cast<std::size_t>(r)].TX(), "(A)")) row += a ? 0 : 2;
        rows.lines.push_back(row++);
    }
    rows.verdict = row + (a ? 1 : 2);
    if (!a) return rows;
    row = rows.verdict + 2;
    for (int r : q.explanation_records) {
        if (drill::tagged(bank.lines[static_cast<std::size_t>(r)].TX(), "(A)")) ++row;
        rows.explanation.push_back(row++);
    }
    return rows;
}

std::vector<Problem> check_question(const Bank& bank, const QuestionView& q) {
    std::vector<Problem> out;
    const int n = q.number;
    const char ta = q.record.TA;
    auto tx = [&](int r) { return bank.lines[static_cast<std::size_t>(r)].TX(); };

    if (!is_letter(ta)) {
        Problem p{n, "", -1, false, true};
        auto b = static_cast<unsigned char>(ta);
        p.what = "TA is " + (b > 0x20 && b < 0x7F ? "'" + std::string(1, ta) + "'" : byte_hex(b)) + ", not a letter";
        out.push_back(p);
    }

    std::vector<int> a_lines, correct_lines;
    const char tag[] = {'(', drill::upcase(ta), ')'};
    for (std::size_t i = 0; i < q.line_records.size(); ++i) {
        const int r = q.line_records[i];
        check_bytes(bank.lines[static_cast<std::size_t>(r)], n, static_cast<int>(i), false, out);
        if (drill::tagged(tx(r), "(A)")) a_lines.push_back(static_cast<int>(i));
        if (drill::tagged(tx(r), std::string_view(tag, 3))) correct_lines.push_back(static_cast<int>(i));
    }
    if (a_lines.empty())
        out.push_back({n, "no line begins with (A), so no line is shown as an option"});
    else if (a_lines.size() > 1)
        out.push_back({n, std::to_string(a_lines.size()) + " lines begin with (A) (lines " + join_numbers(a_lines) +
                              "): each starts the options again",
                       a_lines.front()});
    if (is_letter(ta)) {
        const std::string t(tag, 3);
        if (correct_lines.empty())
            out.push_back({n, "no line begins with the correct tag " + t});
        else if (correct_lines.size() > 1)
            out.push_back({n, std::to_string(correct_lines.size()) + " lines begin with the correct tag " + t +
                                  " (lines " + join_numbers(correct_lines) + ")",
                           correct_lines.front()});
        else if (!a_lines.empty() && correct_lines.front() < a_lines.front())
            out.push_back({n, "the correct option line " + t + " stands before the first option (A)",
                           correct_lines.front()});
    }

    const Rows rows = rows_of(bank, q);
    if (drill::kSectionA.holds(n)) {
        if (rows.verdict > kLastRow)
            out.push_back({n, "the verdict row is " + std::to_string(rows.verdict) +
                                  "; the question and its verdict must end by row 23" + too_many(rows.verdict - kLastRow)});
        else if (!rows.explanation.empty() && rows.explanation.back() > kLastRow)
            out.push_back({n, "the explanation ends on row " + std::to_string(rows.explanation.back()) +
                                  "; it must end by row 23" + too_many(rows.explanation.back() - kLastRow)});
    } else if (rows.verdict >= kAnswerLineRow) {
        out.push_back({n, "the verdict row is " + std::to_string(rows.verdict) +
                              "; it must be at most 16, as the correct-answer line on row 17 must not overwrite "
                              "the question" + too_many(rows.verdict - kAnswerLineRow + 1)});
    }

    // The explanation's option part: from its first line tagged (A); a line marked COR there is
    // highlighted as the correct option's.
    std::vector<int> expl_a;
    char owner = 0;
    for (std::size_t i = 0; i < q.explanation_records.size(); ++i) {
        const int r = q.explanation_records[i];
        const int at = static_cast<int>(i);
        check_bytes(bank.lines[static_cast<std::size_t>(r)], n, at, true, out);
        std::string_view line = tx(r);
        if (drill::tagged(line, "(A)")) expl_a.push_back(at);
        if (capital_tag(line) && !expl_a.empty()) owner = line[1];
        bool marked = line.size() >= 7 && line.substr(4, 3) == "COR";
        if (marked && !expl_a.empty() && is_letter(ta) && owner != drill::upcase(ta))
            out.push_back({n, "the explanation marks option (" + std::string(1, owner) + ") as correct (COR), but the answer is " +
                                  std::string(tag, 3),
                           at, true});
    }
    if (expl_a.size() > 1)
        out.push_back({n, "the explanation has " + std::to_string(expl_a.size()) + " lines that begin with (A) (lines " +
                              join_numbers(expl_a) + "): each starts its option part again, after an empty row",
                       expl_a.front(), true});
    return out;
}

std::vector<std::string> check_dir(const std::string& dir, const Bank& bank) {
    std::vector<std::string> out = drill::check_bank(dir);
    const std::string dat = path_in(dir, "xr.dat"), ind = path_in(dir, "xr.ind");
    for (const QuestionView& q : readable_questions(bank)) {
        for (const Problem& p : check_question(bank, q)) {
            std::string where = (p.in_index ? ind : dat) + ": question " + std::to_string(q.number);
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
