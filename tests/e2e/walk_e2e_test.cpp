// lurmeta end to end through many questions: all 120 walked from the menu in parts that run side
// by side, on the plain fixture bank and on the shipped one, and keys typed ahead of the program:
// the 15 that the keyboard holds handled in order, the rest dropped with a beep. The keys go in
// ahead of the screens, so every screen is checked afterwards, replayed frame by frame from what
// the program wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "console/codepage.h"
#include "tests/e2e/frame_replay.h"
#include "tests/e2e/steps.h"

#ifndef LURMETA_SHIPPED_BANK
#error "LURMETA_SHIPPED_BANK must name the directory of the built question bank"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kGood[] = "הפי ";  // the verdicts, as they stand at column 45
constexpr char kWrong[] = "יוגש";
constexpr char kAnswerLabel[] = " :הנוכנה הבושתה ";       // after the right letter, at (30,17)
constexpr char kRet[] = "ESC-האיציל ENTER-ךשמהל  שקה";    // a section's continue prompt, at (25,25)
constexpr char kRet1[] = " ENTER-ךשמהל  שקה";             // the exam's, at (20,25)
constexpr char kExamPrompt[] = ":(1-15) הניחב רפסמ שקה";  // the exam number entry's, at (8,15) of 40 columns

// A question takes under 3 s of figures and flashes; a run of them is given twice that for each
// before it counts as hung.
constexpr int kHangGuardMsPerQuestion = 6'000;

// Cells that a UTF-8 text takes: one per character.
int cells(std::string_view utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A bank line as the screen shows it: each code page byte as its glyph, in UTF-8.
std::string shown(std::string_view cp862) {
    std::string out;
    for (char c : cp862) console::append_utf8(out, console::kGlyph[static_cast<uint8_t>(c)]);
    return out;
}

// What the screens must show of a question, as the bank holds it: the letter of its right
// option, its first line and, in section A, the first line of its explanation.
struct BankQuestion {
    char right = 0;
    std::string first_line;
    std::string explanation;  // empty when it has none
};

// Questions 1 to 120 of the bank in dir, read from its files by their record layout: xr.ind holds
// 9-byte records (the letter, then four little-endian 16-bit record numbers), xr.dat 71-byte lines
// (a length byte, then the characters).
std::vector<BankQuestion> read_bank(const std::string& dir) {
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::string dat = slurp(dir + "/xr.dat"), ind = slurp(dir + "/xr.ind");
    auto line = [&](int record) {
        std::size_t at = static_cast<std::size_t>(record) * 71;
        if (record < 0 || at + 71 > dat.size()) return std::string("(no line " + std::to_string(record) + ")");
        std::size_t length = std::min<std::size_t>(static_cast<uint8_t>(dat[at]), 70);
        return shown(std::string_view(dat).substr(at + 1, length));
    };
    std::vector<BankQuestion> bank(121);
    for (int n = 1; n <= 120 && static_cast<std::size_t>(n + 1) * 9 <= ind.size(); ++n) {
        const auto* r = reinterpret_cast<const uint8_t*>(ind.data() + 9 * n);
        auto field = [r](int at) { return static_cast<int16_t>(r[at] | (r[at + 1] << 8)); };
        bank[n].right = static_cast<char>(std::toupper(r[0]));
        bank[n].first_line = line(field(1));
        if (n <= 30 && field(5) <= field(7)) bank[n].explanation = line(field(5));
    }
    return bank;
}

// One question of a run as it is expected: its number, whether the answer typed is right, and
// whether its screen comes to rest at the continue prompt. When the answer is an extended key,
// its second code passes the prompt at once and the program never waits there, so the terminal
// is never sent that last screen.
struct Expected {
    int question;
    bool right;
    bool at_rest = true;
    std::string answer = "";  // how it was answered, for a failure message
};

// Follows a run's output frame by frame and checks each question over its stay on the screen,
// from the first frame with its badge to the last: its first line listed, the one verdict that
// the answer earns, and, on the screen at its continue prompt, the reveal of its form. The
// questions must come in the order expected.
class QuestionRecorder {
public:
    QuestionRecorder(std::vector<BankQuestion> bank, std::vector<Expected> expected)
        : bank_(std::move(bank)), expected_(std::move(expected)) {}

    // Called on every frame, after the question checks: for what else a test looks at.
    std::function<void(const FrameReplay&)> also = [](const FrameReplay&) {};

    // Takes in the frames that output holds beyond those already seen.
    void follow(const std::string& output) {
        while (replay_.next_frame(output)) {
            look();
            also(replay_);
        }
    }

    const std::vector<int>& seen() const { return seen_; }  // the questions whose stay is over
    int last_badge() const { return last_badge_; }          // on any frame so far
    std::vector<int> expected_order() const {
        std::vector<int> out;
        for (const Expected& e : expected_) out.push_back(e.question);
        return out;
    }
    const std::string& problems() const { return problems_; }

private:
    // What one stay of a question showed.
    struct Stay {
        int question = 0;
        bool listed = false;             // its first line, from column 3
        std::set<std::string> verdicts;  // the verdict words shown
        bool at_rest = false;            // a frame at its continue prompt came
        std::string reveal;              // what that frame lacks of the reveal
        int first_frame = 0;
    };

    // The badge [n] on row 25, or 0.
    int badge() const {
        std::string b = replay_.text(25, 74, 5);
        if (b[0] != '[') return 0;
        int n = 0;
        for (std::size_t k = 1; k < b.size() && std::isdigit(static_cast<unsigned char>(b[k])); ++k)
            n = n * 10 + (b[k] - '0');
        return n;
    }

    bool at_prompt() const {
        return replay_.cursor_visible() &&
               (replay_.text(25, 25, cells(kRet)) == kRet || replay_.text(25, 20, cells(kRet1)) == kRet1);
    }

    void look() {
        const int n = badge();
        if (n != stay_.question) {
            if (stay_.question) finish();
            stay_ = Stay{n, false, {}, false, "", replay_.frames()};
        }
        if (n == 0) return;
        last_badge_ = n;
        const BankQuestion& q = bank_[std::min(n, 120)];
        for (int row = 4; row <= 23 && !stay_.listed; ++row)
            stay_.listed = replay_.text(row, 3, cells(q.first_line)) == q.first_line;
        int verdict_row = 0;
        for (int row = 4; row <= 24; ++row) {
            std::string word = replay_.text(row, 45, 4);
            if (word != kGood && word != kWrong) continue;
            stay_.verdicts.insert(word + " on row " + std::to_string(row));
            verdict_row = row;
        }
        if (!at_prompt()) return;
        stay_.at_rest = true;
        stay_.reveal.clear();
        if (n <= 30) {
            if (!q.explanation.empty() && replay_.text(verdict_row + 2, 3, cells(q.explanation)) != q.explanation)
                stay_.reveal = "the explanation '" + q.explanation + "' is not two rows under the verdict";
        } else {
            const std::string line = std::string(1, q.right) + kAnswerLabel;
            if (replay_.text(17, 30, cells(line)) != line)
                stay_.reveal = "the answer line reads '" + replay_.text(17, 30, cells(line)) + "'";
        }
    }

    // The checks of a stay that is over.
    void finish() {
        const std::size_t k = seen_.size();
        const int n = stay_.question;
        seen_.push_back(n);
        std::string where = "question " + std::to_string(n) + ", number " + std::to_string(k + 1) +
                            " of the run (from frame " + std::to_string(stay_.first_frame) + "): ";
        if (k >= expected_.size() || expected_[k].question != n) {
            problems_ += where + "not the one expected\n";
            return;
        }
        if (!expected_[k].answer.empty()) where += "answered with " + expected_[k].answer + ": ";
        const BankQuestion& q = bank_[n];
        if (!stay_.listed) problems_ += where + "its first line '" + q.first_line + "' is not listed from column 3\n";
        bool right_word =
            stay_.verdicts.size() == 1 && stay_.verdicts.begin()->starts_with(expected_[k].right ? kGood : kWrong);
        if (!right_word) {
            problems_ += where + "the verdicts shown:";
            for (const std::string& v : stay_.verdicts) problems_ += " '" + v + "'";
            problems_ += std::string(", want only '") + (expected_[k].right ? kGood : kWrong) + "'\n";
        }
        if (expected_[k].at_rest && !stay_.at_rest) problems_ += where + "it never waits at its continue prompt\n";
        if (!stay_.reveal.empty()) problems_ += where + stay_.reveal + "\n";
    }

    std::vector<BankQuestion> bank_;
    std::vector<Expected> expected_;
    FrameReplay replay_;
    Stay stay_;  // the question on the screen now, or question 0
    std::vector<int> seen_;
    int last_badge_ = 0;
    std::string problems_;
};

// The keys in typed bytes: an escape sequence (CSI, then its parameters and final byte) or one
// UTF-8 character each.
std::vector<std::string> keys_of(std::string_view typed) {
    std::vector<std::string> keys;
    for (std::size_t pos = 0; pos < typed.size();) {
        std::size_t at = pos;
        if (typed.substr(pos, 2) == "\x1b[") {
            pos += 2;
            while (pos < typed.size() && (typed[pos] < 0x40 || typed[pos] > 0x7E)) ++pos;
            ++pos;
        } else {
            char32_t cp = 0;
            console::next_utf8(typed, pos, cp);
        }
        keys.emplace_back(typed.substr(at, pos - at));
    }
    return keys;
}

// Waits until a badge of question last has been on the screen and the menu is back after it;
// the timeout only guards against a hang.
::testing::AssertionResult menu_after(
    PtyTerminal& t, QuestionRecorder& rec, int last, int timeout_ms,
    const std::function<bool()>& also_done = [] { return true; }) {
    const GoldenScreen& menu = golden("menu");
    auto back = t.wait_for(
        "the menu after question " + std::to_string(last),
        [&] {
            rec.follow(t.output());
            return rec.last_badge() == last && also_done() && differences(t, menu, {}).empty();
        },
        timeout_ms);
    if (!back) back << "questions seen: " << ::testing::PrintToString(rec.seen()) << "\n" << rec.problems();
    return back;
}

// The keyboard's type-ahead: keys typed beyond these, while these wait, are dropped.
constexpr std::size_t kTypeAhead = 15;

// Types keys as a student who keeps ahead of the program but within what the keyboard holds: a
// burst of at most 15 keys each time the program waits for a key with none typed ahead, so that
// none is dropped.
::testing::AssertionResult type_in_step(PtyTerminal& t, std::string_view keys, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::vector<std::string> all = keys_of(keys);
    for (std::size_t k = 0; k < all.size(); k += kTypeAhead) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto waiting = t.wait_key_wait(static_cast<int>(std::max<long>(left.count(), 1)));
        if (!waiting) return waiting << "with " << all.size() - k << " keys still to type";
        std::string burst;
        for (std::size_t i = k; i < std::min(all.size(), k + kTypeAhead); ++i) burst += all[i];
        t.type(burst);
    }
    return ::testing::AssertionSuccess();
}

// Keys typed in step from the menu (see type_in_step), and the questions they must bring (rec),
// checked through the real program until the menu is back after question last; then Esc ends it.
// The hang guard gives each question its time, and extra_questions as many questions' time again
// for whatever else the keys bring.
void run_typed_ahead(
    const std::string& dir, const std::string& keys, QuestionRecorder& rec, int last,
    const std::function<bool()>& also_done = [] { return true; }, int extra_questions = 0) {
    PtyTerminal t(LURMETA_BIN, in_dir(dir));
    ASSERT_TRUE(at_menu(t));
    const int guard_ms = static_cast<int>(rec.expected_order().size() + extra_questions) * kHangGuardMsPerQuestion;
    ASSERT_TRUE(type_in_step(t, keys, guard_ms));
    ASSERT_TRUE(menu_after(t, rec, last, guard_ms, also_done));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_EQ(rec.seen(), rec.expected_order());
    EXPECT_EQ(rec.problems(), "");
}

char other_letter(char right) { return "BCDA"[right - 'A']; }

struct WalkBank {
    const char* name;
    std::function<std::string(const std::string& temp_dir)> dir;  // "" when there is none
};
void PrintTo(const WalkBank& b, std::ostream* out) { *out << b.name; }

const WalkBank kWalkBanks[] = {
    {"the plain bank",
     [](const std::string& temp_dir) {
         fixture::plain_bank().write(temp_dir);
         return temp_dir;
     }},
    {"the shipped bank",
     [](const std::string&) {
         const std::string dir = LURMETA_SHIPPED_BANK;
         return fs::exists(dir + "/xr.dat") && fs::exists(dir + "/xr.ind") ? dir : std::string();
     }},
};

// The questions of exam n, in the order it asks them.
std::vector<int> exam_questions(int n) {
    return {2 * n - 1, 2 * n, 4 * n + 27, 4 * n + 28, 4 * n + 29, 4 * n + 30, 2 * n + 89, 2 * n + 90};
}

// A part of the walk through every question: a practice section from its first question (to its
// end, or ended by Esc at the continue prompt of question last), or a run of exams. Each part is a
// run of the program of its own, so that the parts go side by side; together they walk all 120
// questions, section B's second half through the exams that hold it.
struct WalkPart {
    const char* name;
    char menu_key;    // '1' to '3' a practice section, '4' the exams
    int first, last;  // the section's questions walked, or the numbers of the exams
    bool ends_early;  // Esc at question last's continue prompt, before the section's end
};
void PrintTo(const WalkPart& p, std::ostream* out) { *out << p.name; }

const WalkPart kWalkParts[] = {
    {"section A", '1', 1, 30, false},       {"section B to question 60", '2', 31, 60, true},
    {"section C", '3', 91, 120, false},     {"exams 8 to 11", '4', 8, 11, false},
    {"exams 12 to 15", '4', 12, 15, false},
};

class FullWalk : public ::testing::TestWithParam<std::tuple<WalkBank, WalkPart>> {};

// Each part typed ahead in step from the menu: its menu key, then a key for the section's title
// screen or the exam's number, then for every question an answer and a key at its continue prompt.
// Odd questions are answered right, even ones with another letter; every third answer is in lower
// case.
TEST_P(FullWalk, EveryQuestionInOrderThenEsc) {
    const auto& [walk_bank, part] = GetParam();
    TempDir temp;
    const std::string dir = walk_bank.dir(temp.path);
    if (dir.empty()) GTEST_SKIP() << "no shipped bank was built";
    const std::vector<BankQuestion> bank = read_bank(dir);

    std::vector<Expected> expected;
    std::string keys;
    auto ask = [&](int n, const char* after) {
        bool right = n % 2 == 1;
        char letter = right ? bank[n].right : other_letter(bank[n].right);
        keys += n % 3 == 0 ? static_cast<char>(std::tolower(letter)) : letter;
        keys += after;
        expected.push_back({n, right, true, right ? "the right letter" : "another letter"});
    };
    int last_question = part.last;
    if (part.menu_key == '4') {
        for (int exam = part.first; exam <= part.last; ++exam) {
            keys += "4" + std::to_string(exam) + "\r";
            for (int n : exam_questions(exam)) ask(n, "\r");
            keys += "\r";  // the result screen
            last_question = exam_questions(exam).back();
        }
    } else {
        keys += {part.menu_key, '\r'};
        for (int n = part.first; n <= part.last; ++n) ask(n, part.ends_early && n == part.last ? "\x1b" : "\r");
    }

    QuestionRecorder rec(bank, expected);
    run_typed_ahead(dir, keys, rec, last_question);
}

// The parts walk every question of the bank at least once.
TEST(FullWalkParts, TogetherHoldEveryQuestion) {
    std::set<int> walked;
    for (const WalkPart& p : kWalkParts) {
        if (p.menu_key != '4') {
            for (int n = p.first; n <= p.last; ++n) walked.insert(n);
            continue;
        }
        for (int exam = p.first; exam <= p.last; ++exam)
            for (int n : exam_questions(exam)) walked.insert(n);
    }
    EXPECT_EQ(walked.size(), 120u);
    EXPECT_EQ(*walked.begin(), 1);
    EXPECT_EQ(*walked.rbegin(), 120);
}

// "the plain bank" and "section A" give the test name the_plain_bank_section_A.
std::string walk_name(const ::testing::TestParamInfo<FullWalk::ParamType>& row) {
    std::string name = std::string(std::get<0>(row.param).name) + " " + std::get<1>(row.param).name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FullWalk,
                         ::testing::Combine(::testing::ValuesIn(kWalkBanks), ::testing::ValuesIn(kWalkParts)),
                         walk_name);

// An answer as typed for a question with the given right letter, and whether it is right. An
// extended key answers with its first code, Esc, which is wrong, and leaves its second code to
// the continue prompt, which that passes.
struct AnswerForm {
    const char* name;
    std::string (*keys)(char right);
    bool right;
    bool fills_prompt;
};
const AnswerForm kAnswerForms[] = {
    {"the right letter", [](char r) { return std::string(1, r); }, true, false},
    {"another letter", [](char r) { return std::string(1, other_letter(r)); }, false, false},
    {"a Hebrew letter", [](char) { return std::string("א"); }, false, false},
    {"the right letter in lower case", [](char r) { return std::string(1, static_cast<char>(std::tolower(r))); }, true,
     false},
    {"Up", [](char) { return std::string("\x1b[A"); }, false, true},
    {"a digit", [](char) { return std::string("4"); }, false, false},
    {"Enter", [](char) { return std::string("\r"); }, false, false},
    {"F5", [](char) { return std::string("\x1b[15~"); }, false, true},
    {"Tab", [](char) { return std::string("\t"); }, false, false},
};
// Keys that pass a continue prompt: anything but Esc.
const char* const kContinueKeys[] = {"\r", " ", "n", "ת", "\x7f"};

// A run typed ahead: its keys, in order, and the questions they should bring.
class Script {
public:
    explicit Script(const std::vector<BankQuestion>& bank) : bank_(bank) {}

    void type(const std::string& keys) { keys_ += keys; }
    // Question n answered in the next form in turn, then its prompt passed when the form leaves
    // that to a key of its own.
    void ask(int n) {
        const AnswerForm& f = kAnswerForms[forms_++ % std::size(kAnswerForms)];
        const char* after = f.fills_prompt ? "" : kContinueKeys[prompts_++ % std::size(kContinueKeys)];
        ask(n, f.keys(bank_[n].right), f.right, after, f.name);
    }
    // Question n answered with the keys given, then the prompt passed with after ("" when the
    // answer passes it itself).
    void ask(int n, const std::string& answer, bool right, const std::string& after, const std::string& how) {
        keys_ += answer + after;
        expected_.push_back({n, right, !after.empty(), how});
    }
    char right(int n) const { return bank_[n].right; }

    const std::string& keys() const { return keys_; }
    const std::vector<Expected>& expected() const { return expected_; }

private:
    const std::vector<BankQuestion>& bank_;
    std::string keys_;
    std::vector<Expected> expected_;
    std::size_t forms_ = 0, prompts_ = 0;
};

constexpr int kExam7[] = {13, 14, 55, 56, 57, 58, 103, 104};  // exam 7's questions, in order

// The result screen of exam 7 as the replay passes it: the grade line shown, or "" before it.
std::function<void(const FrameReplay&)> watch_grade(std::string& grade) {
    return [&grade](const FrameReplay& r) {
        if (r.text(5, 30, 11) != "7 רפסמ ןחבמ") return;
        grade = r.text(8, 30, 12);
        while (grade.ends_with(' ')) grade.pop_back();
    };
}

// Where two sequences first differ, for a failure message; "" when they are the same.
std::string first_mismatch(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    std::size_t k = 0;
    while (k < want.size() && k < got.size() && want[k] == got[k]) ++k;
    if (k == want.size() && k == got.size()) return "";
    auto at = [k](const std::vector<std::string>& v) { return k < v.size() ? "'" + v[k] + "'" : "nothing"; };
    return "change " + std::to_string(k + 1) + " is " + at(got) + ", want " + at(want) + " (" +
           std::to_string(got.size()) + " changes, want " + std::to_string(want.size()) + ")";
}

// Keys typed ahead in step: section A ended early, the menu drawing itself again and again, then
// exam 7. The answers take every form a key can have, and each form must do just what it does
// when typed on its own, in its place in the queue.
TEST(TypeAhead, ASectionEndedEarlyTheMenuAndAnExamTypedAtOnce) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    const std::vector<BankQuestion> bank = read_bank(dir.path);
    Script s(bank);
    s.type("1\r");
    for (int n = 1; n <= 11; ++n) s.ask(n);
    // Up at a continue prompt counts as Esc and ends the section; its second code ('H') reaches
    // the menu, which only draws itself again.
    s.ask(12, std::string(1, s.right(12)), true, "\x1b[A", "the right letter, then Up");
    for (int k = 0; k < 12; ++k) s.type("567890x ש\t\r\x7fZ");  // none of them a menu key
    s.type("4x\r16\r7\r");  // a number entry that is none, one out of range, then exam 7
    int exam_right = 0;
    for (int n : kExam7) {
        if (n == 14) {
            // Down at the exam's continue prompt: its second code ('P') answers the next question.
            s.ask(n, std::string(1, s.right(n)), true, "\x1b[B", "the right letter, then Down");
            ++exam_right;
        } else if (n == 55) {
            s.ask(n, "", false, "\r", "the second code of Down");
        } else {
            s.ask(n);
            exam_right += s.expected().back().right;
        }
    }
    s.type("\r");  // the result screen

    QuestionRecorder rec(bank, s.expected());
    std::string grade;
    rec.also = watch_grade(grade);
    run_typed_ahead(dir.path, s.keys(), rec, 104, [&] { return !grade.empty(); });
    EXPECT_EQ(grade, std::to_string(static_cast<int>(12.5 * exam_right)) + " ךנויצ")
        << "the grade, for " << exam_right << " right";
}

// The BEL bytes the program wrote from offset from on: its beeps (nothing else it writes holds one).
long bells_from(const PtyTerminal& t, std::size_t from) {
    return std::count(t.output().begin() + static_cast<std::ptrdiff_t>(from), t.output().end(), '\a');
}

// At a question waiting for its answer, keys typed at once: the 15 that the keyboard holds answer
// the questions in order, each form doing what it does on its own, and each key after them is
// dropped with a beep: the 15th key's question waits at its continue prompt, where Esc ends the
// section.
TEST(TypeAhead, FifteenKeysWaitInOrderAndEachKeyPastThemIsDroppedWithABeep) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    const std::vector<BankQuestion> bank = read_bank(dir.path);
    Script s(bank);
    for (int n = 1; n <= 8; ++n) s.ask(n);
    s.ask(9, "\t", false, "\x1b", "Tab, then Esc at its prompt");
    std::vector<std::string> keys = keys_of(s.keys());
    ASSERT_EQ(keys.size(), kTypeAhead + 1) << "the answers fill the keyboard, Esc comes after";
    keys.pop_back();
    const std::string dropped = "\rA\rB\rC\rD\rA";  // would answer questions 10 to 14
    std::string burst;
    for (const std::string& k : keys) burst += k;

    QuestionRecorder rec(bank, s.expected());
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    ASSERT_TRUE(type_in_step(t, "1\r", kHangGuardMsPerQuestion));
    ASSERT_TRUE(t.wait_key_wait());
    const std::size_t from = t.output().size();
    t.type(burst + dropped);
    ASSERT_TRUE(t.wait_key_wait(10 * kHangGuardMsPerQuestion));
    EXPECT_EQ(bells_from(t, from), static_cast<long>(dropped.size())) << "a beep for each key dropped";
    t.type("\x1b");
    ASSERT_TRUE(menu_after(t, rec, 9, kHangGuardMsPerQuestion));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_EQ(rec.seen(), rec.expected_order());
    EXPECT_EQ(rec.problems(), "");
}

// A key held down at a question: 60 repeats at once answer no more than the 15 that the keyboard
// holds (eight questions, the eighth left at its continue prompt) and ring the bell for the other
// 45; Esc typed then ends the section at once, with no backlog of keys to work off.
TEST(TypeAhead, AKeyHeldDownAnswersNoMoreThanFifteenKeysAndEscEndsItAtOnce) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    const std::vector<BankQuestion> bank = read_bank(dir.path);
    Script s(bank);
    for (int n = 1; n <= 8; ++n) s.ask(n, "B", bank[n].right == 'B', n < 8 ? "B" : "\x1b", "B held down");

    QuestionRecorder rec(bank, s.expected());
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    ASSERT_TRUE(type_in_step(t, "1\r", kHangGuardMsPerQuestion));
    ASSERT_TRUE(t.wait_key_wait());
    const std::size_t from = t.output().size();
    t.type(std::string(60, 'B'));
    ASSERT_TRUE(t.wait_key_wait(10 * kHangGuardMsPerQuestion));
    EXPECT_EQ(bells_from(t, from), 45);
    t.type("\x1b");
    ASSERT_TRUE(menu_after(t, rec, 8, kHangGuardMsPerQuestion));
    t.type("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(*t.ending(), Ending::code(0));
    EXPECT_EQ(rec.seen(), rec.expected_order());
    EXPECT_EQ(rec.problems(), "");
}

// The exam's number entry shows each entry as it is typed: the three cells from column 5 of row
// 15 (of 40), while the entry prompt stands beside them.
std::string entry_shown(const FrameReplay& r) {
    if (r.text(15, 15, cells(kExamPrompt), 2) != kExamPrompt) return "";
    return r.text(15, 9, 3, 2);
}

// What the entry cells show after each key of entries typed in a row, each ended by Enter;
// none of them is an exam number, and none longer than the three cells. The entry takes no
// extended key. The same screen twice in a row is one.
std::vector<std::string> entries_shown(const std::vector<std::string>& entries) {
    std::vector<std::string> out = {"   "};
    auto show = [&](const std::vector<std::string>& line) {
        std::string text;
        for (const std::string& c : line) text += c;
        text += std::string(3 - line.size(), ' ');
        if (out.back() != text) out.push_back(text);
    };
    for (const std::string& entry : entries) {
        std::vector<std::string> line;  // one character a cell
        for (const std::string& key : keys_of(entry)) {
            if (key == "\b")
                line.pop_back();
            else if (key[0] != '\x1b')
                line.push_back(key);
            show(line);
        }
        show({});  // Enter; the entry is cleared for the next
    }
    return out;
}

// The exam's number entry typed ahead in step: each entry echoed in its turn and the entry asked
// again after each, until exam 7 is chosen and taken.
TEST(TypeAhead, TheExamNumberEntryTakesEachEntryInItsTurn) {
    // Entries that are no exam number, with Backspace, Hebrew letters, Up and F5 among them.
    const std::vector<std::string> kEntries = {"99",    "0",       "x",   "16",       "-1",        "אב",
                                               "12\b6", "x\b9\b0", "000", "9\x1b[A9", "\x1b[15~x", "בגד"};
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    const std::vector<BankQuestion> bank = read_bank(dir.path);
    Script s(bank);
    s.type("4");
    std::vector<std::string> entries;
    for (int round = 0; round < 2; ++round)
        for (const std::string& e : kEntries) {
            entries.push_back(e);
            s.type(e + "\r");
        }
    s.type("7\r");
    for (int n : kExam7) s.ask(n, std::string(1, s.right(n)), true, "\r", "the right letter");
    s.type("\r");
    std::vector<std::string> want = entries_shown(entries);
    want.push_back("7  ");

    QuestionRecorder rec(bank, s.expected());
    std::vector<std::string> seen_entries;
    rec.also = [&](const FrameReplay& r) {
        std::string e = entry_shown(r);
        if (!e.empty() && (seen_entries.empty() || seen_entries.back() != e)) seen_entries.push_back(e);
    };
    // The entries take a moment (a question's time), the exam's eight questions the rest.
    run_typed_ahead(
        dir.path, s.keys(), rec, 104, [] { return true; }, 1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(first_mismatch(want, seen_entries), "") << "the number entry as it was typed";
}

}  // namespace
}  // namespace e2e
