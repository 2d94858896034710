// The tone generator on its own: the program's tone figures rendered, then measured.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/synth.h"
#include "tests/speaker/wave.h"

namespace {

using console::kToneAmplitude;
using console::SquareWave;
using console::ToneEvent;
using namespace speaker_test;

constexpr int64_t kStartUs = 1'000'003;               // the time of sample 0
constexpr int64_t kFigureUs = kStartUs + 12'345;      // a figure starts between two samples
constexpr double kRampMaxSamples = kRateHz / 1000.0;  // a fade lasts 1 ms at most

// The sample that a change at at_us lands on: the first whose time is at_us or later.
int64_t sample_at(int64_t at_us) {
    int64_t scaled = (at_us - kStartUs) * kRateHz;
    return scaled / 1'000'000 + (scaled % 1'000'000 != 0);
}

struct Figure {
    const char* name;
    std::vector<Step> steps;  // each ends in a silence long enough to measure
};

const std::vector<Figure>& figures() {
    static const std::vector<Figure> all = {
        {"right answer", repeat(4, {{260, 100}, {340, 100}, {440, 100}, {0, 40}})},
        {"wrong answer", repeat(4, {{260, 120}, {140, 80}, {0, 40}})},
        {"answer flash, section A", {{240, 120}, {0, 25}, {340, 80}, {0, 25}, {440, 120}, {0, 25}}},
        {"answer flash, sections B and C", {{440, 80}, {0, 25}, {400, 120}, {0, 25}, {400, 180}, {0, 25}}},
        {"answer flash as the console stamps it, silences of no length",
         {{440, 80}, {0, 0}, {400, 120}, {0, 0}, {400, 180}, {0, 0}, {440, 80}, {0, 0}, {0, 30}}},
        {"a tone shorter than two fades", {{500, 1}, {0, 10}, {300, 50}, {0, 10}}},
    };
    return all;
}

std::vector<ToneEvent> timeline(const std::vector<Step>& steps) {
    std::vector<ToneEvent> events;
    int64_t t_us = kFigureUs;
    for (Step s : steps) {
        events.push_back({t_us, s.hz});
        t_us += int64_t{s.ms} * 1000;
    }
    return events;
}

std::vector<int16_t> render(const Figure& f) {
    int64_t end_us = kFigureUs;
    for (Step s : f.steps) end_us += int64_t{s.ms} * 1000;
    auto events = timeline(f.steps);
    std::vector<int16_t> out(static_cast<std::size_t>(sample_at(end_us)));
    console::SquareWave(kRateHz, kStartUs).render(events, out);
    return out;
}

double half_period(int hz) { return kRateHz / (2.0 * hz); }

TEST(SquareWave, FiguresSoundEachToneAtItsPitchForItsLength) {
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        auto samples = render(f);
        auto want = expected_runs(f.steps);
        auto runs = find_runs(samples);
        ASSERT_EQ(runs.size(), want.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            SCOPED_TRACE("run " + std::to_string(r));
            // Starts and stops land on their very sample.
            EXPECT_EQ(runs[r].begin, sample_at(kFigureUs + want[r].front().begin_us));
            EXPECT_EQ(runs[r].end, sample_at(kFigureUs + want[r].back().end_us));
            if (want[r].size() == 1 && want[r][0].ms() < 5) continue;  // too short to show a pitch
            ASSERT_EQ(runs[r].tones.size(), want[r].size());
            for (std::size_t t = 0; t < want[r].size(); ++t) {
                SCOPED_TRACE("tone " + std::to_string(t));
                const Tone& got = runs[r].tones[t];
                EXPECT_NEAR(got.hz, want[r][t].hz, want[r][t].hz * 0.01);
                // A retune shows only where the crossings of the two pitches meet: within a sample
                // or two of its place.
                EXPECT_NEAR(got.begin, static_cast<double>(sample_at(kFigureUs + want[r][t].begin_us)), 2.0);
                EXPECT_NEAR(got.end, static_cast<double>(sample_at(kFigureUs + want[r][t].end_us)), 2.0);
            }
        }
    }
}

TEST(SquareWave, SoundIsTwoLevelsWithShortFadesAtSilence) {
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        auto samples = render(f);
        for (const SoundRun& run : find_runs(samples)) {
            SCOPED_TRACE("run from sample " + std::to_string(run.begin));
            auto level = [&](int64_t i) { return std::abs(int{samples[static_cast<std::size_t>(i)]}); };
            // The fade in: starting low, rising steadily, full within 1 ms; the fade out mirrors
            // it. A sound too short for both fades rises to a peak and falls from there.
            int64_t full_in = run.begin;
            while (full_in < run.end && level(full_in) < kToneAmplitude) ++full_in;
            int64_t full_out = run.end - 1;
            while (full_out >= run.begin && level(full_out) < kToneAmplitude) --full_out;
            int64_t peak = run.begin;
            for (int64_t i = run.begin; i < run.end; ++i)
                if (level(i) > level(peak)) peak = i;
            if (full_in <= full_out) {
                EXPECT_LT(level(run.begin), kToneAmplitude / 4);
                EXPECT_LT(level(run.end - 1), kToneAmplitude / 4);
                EXPECT_LE(static_cast<double>(full_in - run.begin), kRampMaxSamples);
                EXPECT_LE(static_cast<double>(run.end - 1 - full_out), kRampMaxSamples);
            }
            for (int64_t i = run.begin + 1; i <= std::min(full_in, peak); ++i)
                ASSERT_GE(level(i), level(i - 1)) << "fade in falls at sample " << i;
            for (int64_t i = std::max(full_out, peak) + 1; i < run.end; ++i)
                ASSERT_LE(level(i), level(i - 1)) << "fade out rises at sample " << i;
            // Between the fades only the square's two levels, across retunes too: a retune is
            // not faded.
            for (int64_t i = full_in; i <= full_out; ++i) ASSERT_EQ(level(i), kToneAmplitude) << "at sample " << i;
        }
        for (int16_t s : samples) ASSERT_LE(std::abs(int{s}), kToneAmplitude);
    }
}

TEST(SquareWave, RetunesKeepThePhase) {
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        auto samples = render(f);
        auto want = expected_runs(f.steps);
        auto runs = find_runs(samples);
        ASSERT_EQ(runs.size(), want.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const auto& c = runs[r].crossings;
            for (std::size_t t = 1; t < want[r].size(); ++t) {
                int64_t at = sample_at(kFigureUs + want[r][t].begin_us);
                SCOPED_TRACE("retune at sample " + std::to_string(at));
                // The half period that holds the retune lasts between the two pitches' own: a
                // phase restart would cut it short or stretch it.
                auto next = std::upper_bound(c.begin(), c.end(), at);
                ASSERT_TRUE(next != c.begin() && next != c.end());
                double held = static_cast<double>(*next - *std::prev(next));
                double a = half_period(want[r][t - 1].hz), b = half_period(want[r][t].hz);
                EXPECT_GE(held, std::min(a, b) - 1);
                EXPECT_LE(held, std::max(a, b) + 1);
            }
        }
    }
}

// The speaker renders a little at a time and forgets the changes behind it: that must give the
// very samples of one rendering of the whole figure.
TEST(SquareWave, RenderingInPiecesGivesTheSameSamples) {
    const std::size_t pieces[] = {1, 7, 512, 333, 44, 4096, 45};
    for (const Figure& f : figures()) {
        SCOPED_TRACE(f.name);
        auto whole = render(f);
        auto events = timeline(f.steps);
        SquareWave wave(kRateHz, kStartUs);
        std::vector<int16_t> joined(whole.size());
        std::size_t done = 0;
        for (std::size_t i = 0; done < joined.size(); ++i) {
            std::size_t n = std::min(pieces[i % std::size(pieces)], joined.size() - done);
            wave.render(events, std::span(joined).subspan(done, n));
            done += n;
            std::erase_if(events, [&](const ToneEvent& e) { return wave.sample_of(e.at_us) < wave.next_sample(); });
        }
        ASSERT_EQ(joined, whole);
        EXPECT_TRUE(wave.silent());
    }
}

// The speaker places changes on samples through time_of: it must give the earliest time that
// lands on a sample, at any rate and start, before and after the start too.
TEST(SquareWave, TimeOfIsTheEarliestTimeOnItsSample) {
    for (int rate : {44100, 48000, 11025, 8000}) {
        for (int64_t start_us : {int64_t{0}, int64_t{1'000'003}, int64_t{-77}}) {
            SquareWave wave(rate, start_us);
            for (int64_t n :
                 {int64_t{-1000}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{441}, int64_t{44'100 * 3600 + 17}}) {
                for (int64_t m = n; m < n + 300; ++m) {
                    int64_t t = wave.time_of(m);
                    ASSERT_EQ(wave.sample_of(t), m) << "rate " << rate << " start " << start_us;
                    ASSERT_EQ(wave.sample_of(t - 1), m - 1) << "rate " << rate << " start " << start_us;
                }
            }
        }
    }
}

}  // namespace
