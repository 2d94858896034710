// Measures square-wave tones in 16-bit samples: where the sound starts and stops, where it
// retunes and to what frequency; and what a tone figure should give, for comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace speaker_test {

constexpr int kRateHz = 44100;

// One step of a figure: hz for ms milliseconds, hz 0 for silence.
struct Step {
    int hz;
    int ms;
};

inline std::vector<Step> repeat(int times, const std::vector<Step>& steps) {
    std::vector<Step> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), steps.begin(), steps.end());
    return out;
}

// A tone of a figure as it should sound, its times counted from the figure's start.
struct Expected {
    int hz;
    int64_t begin_us;
    int64_t end_us;
    double ms() const { return static_cast<double>(end_us - begin_us) / 1000.0; }
};

// What a figure sounds like: stretches of sound between silences, each a list of tones. A
// silence of no length is no silence, and a tone that goes on at the same pitch is one tone.
inline std::vector<std::vector<Expected>> expected_runs(const std::vector<Step>& steps) {
    std::vector<std::vector<Expected>> runs;
    bool in_run = false;
    int64_t t_us = 0;
    for (Step s : steps) {
        int64_t begin_us = t_us;
        t_us += int64_t{s.ms} * 1000;
        if (s.ms == 0) continue;
        if (s.hz == 0) {
            in_run = false;
            continue;
        }
        if (!in_run) runs.emplace_back();
        in_run = true;
        if (!runs.back().empty() && runs.back().back().hz == s.hz)
            runs.back().back().end_us = t_us;
        else
            runs.back().push_back({s.hz, begin_us, t_us});
    }
    return runs;
}

// A tone found in the samples: its frequency and where it begins and ends, in samples. A start
// or stop is exact; a retune is placed where the phase lines of the two tones meet, since a
// square wave shows its frequency only at its crossings.
struct Tone {
    double hz;
    double begin;
    double end;
};

// A stretch of sound between silences: samples [begin, end) are all nonzero.
struct SoundRun {
    int64_t begin;
    int64_t end;
    std::vector<Tone> tones;
    std::vector<int64_t> crossings;  // samples where the sign changes
};

namespace detail {

// The least-squares line crossing = origin + half_period * k over crossings [first, last].
struct PhaseLine {
    double origin;
    double half_period;
};

inline PhaseLine fit(const std::vector<int64_t>& crossings, std::size_t first, std::size_t last) {
    double n = static_cast<double>(last - first + 1), sk = 0, sc = 0, skk = 0, skc = 0;
    for (std::size_t k = first; k <= last; ++k) {
        double kd = static_cast<double>(k), c = static_cast<double>(crossings[k]);
        sk += kd, sc += c, skk += kd * kd, skc += kd * c;
    }
    double slope = (n * skc - sk * sc) / (n * skk - sk * sk);
    return {(sc - slope * sk) / n, slope};
}

inline void split_tones(SoundRun& run) {
    const auto& c = run.crossings;
    // Half periods of one pure tone differ by one sample at most; the one that holds a retune
    // differs from a neighbour by more and belongs to neither tone.
    std::vector<int64_t> half;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) half.push_back(c[i + 1] - c[i]);
    auto pure = [&](std::size_t i) {
        bool left = i == 0 || std::abs(half[i] - half[i - 1]) <= 1;
        bool right = i + 1 == half.size() || std::abs(half[i] - half[i + 1]) <= 1;
        return left && right;
    };
    struct Group {
        std::size_t first, last;  // crossings
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < half.size(); ++i) {
        if (!pure(i)) continue;
        bool joins = !groups.empty() && groups.back().last == i && std::abs(half[i] - half[i - 1]) <= 1;
        if (joins)
            groups.back().last = i + 1;
        else
            groups.push_back({i, i + 1});
    }
    std::erase_if(groups, [](const Group& g) { return g.last - g.first < 3; });

    std::vector<PhaseLine> lines;
    for (const Group& g : groups) lines.push_back(fit(c, g.first, g.last));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double begin = static_cast<double>(run.begin), end = static_cast<double>(run.end);
        if (i > 0) {
            const PhaseLine &a = lines[i - 1], &b = lines[i];
            begin = (b.origin / b.half_period - a.origin / a.half_period) / (1 / b.half_period - 1 / a.half_period);
            run.tones.back().end = begin;
        }
        run.tones.push_back({kRateHz / (2 * lines[i].half_period), begin, end});
    }
}

}  // namespace detail

inline std::vector<SoundRun> find_runs(std::span<const int16_t> samples) {
    std::vector<SoundRun> runs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) continue;
        SoundRun run{static_cast<int64_t>(i), 0, {}, {}};
        for (; i < samples.size() && samples[i] != 0; ++i)
            if (i > static_cast<std::size_t>(run.begin) && (samples[i] < 0) != (samples[i - 1] < 0))
                run.crossings.push_back(static_cast<int64_t>(i));
        run.end = static_cast<int64_t>(i);
        detail::split_tones(run);
        runs.push_back(std::move(run));
    }
    return runs;
}

inline double samples_to_ms(double samples) { return samples * 1000.0 / kRateHz; }

}  // namespace speaker_test
