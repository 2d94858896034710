// What the browser page's tests compare the page with: the same program on the headless console,
// fed the same keys, and the tones that the page's audio worklet rendered, measured the way the
// synthesiser's and the sound card's tests measure theirs.
//
// usage: web_oracle plain-bank DIR
//          writes the plain fixture bank of the headless tests into DIR
//        web_oracle screens BANK_DIR STEP...
//          runs the program headless, one step of terminal bytes at each key wait, and prints
//          {"exit": code, "waits": [the screen dump at each key wait...]} as JSON
//        web_oracle tones RECORDING BANK_DIR STEP...
//          checks a recording (16-bit samples at 44.1 kHz) against the tones that the headless
//          program sounds for the last of the steps; prints what differs, exits 1 if anything does
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "console/json.h"
#include "console/synth.h"
#include "shell/globals.h"
#include "tests/speaker/wave.h"
#include "tests/support/fixture_bank.h"
#include "tests/support/scenario.h"

namespace {

using namespace speaker_test;

std::string json_string(const std::string& s) { return console::json_quoted(s); }

int screens(const std::string& bank, const std::vector<std::string>& steps) {
    scenario::Run r = scenario::run(bank, steps);
    std::cout << "{\"exit\": " << r.exit_code << ", \"waits\": [";
    for (std::size_t k = 0; k < r.waits.size(); ++k) std::cout << (k ? ",\n" : "\n") << json_string(r.waits[k].dump());
    std::cout << "]}\n";
    return 0;
}

// The headless program's tone changes as a figure of steps, from its first tone on.
std::vector<Step> figure_of(const std::vector<console::ToneEvent>& tones) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        int64_t next_us = i + 1 < tones.size() ? tones[i + 1].at_us : tones[i].at_us;
        if (steps.empty() && tones[i].hz == 0) continue;
        steps.push_back({tones[i].hz, static_cast<int>((next_us - tones[i].at_us) / 1000)});
    }
    return steps;
}

int tones(const std::string& recording, const std::string& bank, const std::vector<std::string>& steps) {
    std::ifstream in(recording, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);

    // The tones of the last step: those of all the steps past those of the steps before it.
    const auto all = scenario::run(bank, steps, false).tones;
    const auto before = scenario::run(bank, {steps.begin(), steps.end() - 1}, false).tones;
    const std::vector<Step> figure = figure_of({all.begin() + static_cast<long>(before.size()), all.end()});
    const auto want = expected_runs(figure);
    const auto runs = find_runs(samples);
    int problems = 0;
    auto problem = [&](const std::string& what) {
        std::cout << what << "\n";
        ++problems;
    };
    auto samples_of = [](int64_t us) { return static_cast<double>(us) * kRateHz / 1e6; };
    if (want.empty()) problem("the headless program sounded nothing for these keys");
    if (runs.size() != want.size())
        problem("runs of sound: " + std::to_string(runs.size()) +
                ", the headless program's: " + std::to_string(want.size()));
    for (std::size_t r = 0; r < std::min(runs.size(), want.size()); ++r) {
        const std::string run = "run " + std::to_string(r) + ": ";
        // A run is placed afresh, so its own start is the origin of its times.
        const double origin = static_cast<double>(runs[r].begin) - samples_of(want[r].front().begin_us);
        const double length = static_cast<double>(runs[r].end - runs[r].begin);
        const double want_length = samples_of(want[r].back().end_us - want[r].front().begin_us);
        if (std::abs(length - want_length) > 1)
            problem(run + "lasts " + std::to_string(length) + " samples, not " + std::to_string(want_length));
        if (runs[r].tones.size() != want[r].size()) {
            problem(run + std::to_string(runs[r].tones.size()) + " tones, not " + std::to_string(want[r].size()));
            continue;
        }
        for (std::size_t t = 0; t < want[r].size(); ++t) {
            const Tone& got = runs[r].tones[t];
            const Expected& w = want[r][t];
            const std::string tone = run + "tone " + std::to_string(t) + " of " + std::to_string(w.hz) + " Hz: ";
            if (std::abs(got.hz - w.hz) > w.hz * 0.01) problem(tone + "sounds at " + std::to_string(got.hz) + " Hz");
            // Starts and stops are exact; a retune shows within a sample or two of its place.
            if (std::abs(got.begin - (origin + samples_of(w.begin_us))) > 2)
                problem(tone + "begins at sample " + std::to_string(got.begin - origin) + ", not " +
                        std::to_string(samples_of(w.begin_us)));
            if (std::abs(got.end - (origin + samples_of(w.end_us))) > 2)
                problem(tone + "ends at sample " + std::to_string(got.end - origin) + ", not " +
                        std::to_string(samples_of(w.end_us)));
        }
    }
    // The fades: no click at a start or a stop.
    for (const SoundRun& run : runs) {
        if (std::abs(int{samples[static_cast<std::size_t>(run.begin)]}) >= console::kToneAmplitude / 4 ||
            std::abs(int{samples[static_cast<std::size_t>(run.end - 1)]}) >= console::kToneAmplitude / 4)
            problem("the run from sample " + std::to_string(run.begin) + " starts or stops without a fade");
    }
    if (samples.empty() || samples.back() != 0) problem("the recording does not end in silence");
    std::cout << (problems ? "" : "the tones sound as the headless program schedules them\n");
    return problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    shell::HELPLINE = shell::kHelpOnPage;  // the page's opening, as the page's main sets it
    if (args.size() == 2 && args[0] == "plain-bank") {
        fixture::plain_bank().write(args[1]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "screens") return screens(args[1], {args.begin() + 2, args.end()});
    if (args.size() >= 4 && args[0] == "tones") return tones(args[1], args[2], {args.begin() + 3, args.end()});
    std::cerr << "usage: web_oracle plain-bank DIR | screens BANK_DIR STEP... | tones RECORDING BANK_DIR STEP...\n";
    return 2;
}
