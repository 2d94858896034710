// Soak: ten thousand questions answered on the headless console, walking every section and every
// exam round after round, with the process's memory and open files the same at the end as after
// the first round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif

#ifdef SOAK_UNDER_ASAN
// AddressSanitizer keeps freed memory out of use for a while (256 MiB by default) to catch late
// uses of it, so resident memory would grow with every round until that quarantine is full. A
// small quarantine keeps resident memory a measure of what the program itself holds.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }
#endif

namespace {

constexpr int kQuestions = 10'000;
constexpr long kRssSlackKiB = 1024;  // allocator noise between two samples

// A round's key script and what it should do: questions judged, and how many of them wrongly.
struct Round {
    std::vector<std::string> keys;
    int questions = 0;
    int wrong = 0;
};

// Writes the script of one round. Each answer is right, wrong, Esc or an arrow, drawn from a
// seeded generator so that every run of the test types the same keys.
class RoundWriter {
public:
    explicit RoundWriter(std::minstd_rand& rng) : rng_(rng) { round_.keys.push_back("x"); }  // the opening screen

    // A practice section from the menu: its title screen, every question, each followed by the
    // continue prompt (Enter), which an arrow answer fills by itself with its second code.
    void section(char menu_key, int first, int last) {
        round_.keys.push_back(std::string(1, menu_key));
        round_.keys.push_back("\r");
        for (int n = first; n <= last; ++n) answer(n, "\r");
    }

    // Exam e from the menu: the number entry (now and then after an entry that is not a number or
    // out of range, which asks again), its eight questions and the result screen.
    void exam(int e) {
        round_.keys.push_back("4");
        if (e % 5 == 0) round_.keys.push_back("x\r");
        if (e % 7 == 0) round_.keys.push_back("16\r");
        round_.keys.push_back(std::to_string(e) + "\r");
        for (int n : {2 * e - 1, 2 * e, 4 * e + 27, 4 * e + 28, 4 * e + 29, 4 * e + 30, 2 * e + 89, 2 * e + 90})
            answer(n, " ");
        round_.keys.push_back("\r");
    }

    Round finish() {
        round_.keys.push_back("\x1b");  // Esc at the menu ends the program
        return std::move(round_);
    }

private:
    // The plain bank's right letter for question n cycles a, b, c, d.
    void answer(int n, const char* prompt_key) {
        static const char* const kArrows[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"};
        ++round_.questions;
        switch (rng_() % 4) {
            case 0: round_.keys.push_back(std::string(1, "abcd"[(n - 1) % 4])); break;
            case 1:
                round_.keys.push_back(std::string(1, "bcda"[(n - 1) % 4]));
                ++round_.wrong;
                break;
            case 2:
                round_.keys.push_back("\x1b");
                ++round_.wrong;
                break;
            default:
                round_.keys.push_back(kArrows[rng_() % 4]);
                ++round_.wrong;
                return;  // the prompt takes the arrow's second code
        }
        round_.keys.push_back(prompt_key);
    }

    std::minstd_rand& rng_;
    Round round_;
};

Round next_round(std::minstd_rand& rng) {
    RoundWriter w(rng);
    w.section('1', 1, 30);
    w.section('2', 31, 90);
    w.section('3', 91, 120);
    for (int e = 1; e <= 15; ++e) w.exam(e);
    return w.finish();
}

// Every judged question sounds its verdict figure with four 260 Hz tones; only the wrong-answer
// figure has 140 Hz ones, four of them.
int tones_of(const scenario::Run& r, int hz) {
    int n = 0;
    for (const auto& t : r.tones) n += t.hz == hz;
    return n;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> kib;
            break;
        }
        status.ignore(1 << 10, '\n');
    }
    return kib;
}

long open_files() {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(Soak, TenThousandQuestionsLeaveMemoryAndOpenFilesFlat) {
    std::string dir = fixture::temp_dir();
    fixture::plain_bank().write(dir);
    std::minstd_rand rng(2026);

    int questions = 0, round_no = 0;
    long first_rss = 0, first_fds = 0;
    while (questions < kQuestions) {
        ++round_no;
        Round plan = next_round(rng);
        {
            scenario::Run r = scenario::run(dir, plan.keys, /*keep_screens=*/false);
            ASSERT_EQ(r.exit_code, 0) << "round " << round_no << ": the script and the program fell out of step";
            ASSERT_EQ(tones_of(r, 260), 4 * plan.questions) << "round " << round_no << ": questions judged";
            ASSERT_EQ(tones_of(r, 140), 4 * plan.wrong) << "round " << round_no << ": questions judged wrong";
        }
        questions += plan.questions;
        if (round_no == 1) {
            first_rss = resident_kib();
            first_fds = open_files();
        }
    }
    long last_rss = resident_kib(), last_fds = open_files();
    RecordProperty("questions", questions);
    RecordProperty("rounds", round_no);
    RecordProperty("rss_after_first_round_kib", static_cast<int>(first_rss));
    RecordProperty("rss_after_last_round_kib", static_cast<int>(last_rss));
    RecordProperty("open_files", static_cast<int>(last_fds));
    EXPECT_LE(last_rss - first_rss, kRssSlackKiB)
        << "resident memory grew from " << first_rss << " KiB after round 1 to " << last_rss << " KiB after round "
        << round_no;
    EXPECT_EQ(last_fds, first_fds) << "open files after round 1 and after round " << round_no;
    std::filesystem::remove_all(dir);
}

}  // namespace
