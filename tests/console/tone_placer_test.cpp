// The tone placer: tone changes stamped on the program's clock, placed on a device's sample clock
// and rendered by the synthesiser, here in the page's audio worklet's 128-sample blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/synth.h"
#include "console/tone_placer.h"

namespace {

using console::ToneEvent;

constexpr int kRate = 44100;
constexpr int kBlock = 128;  // what Web Audio renders at a time
constexpr int64_t kLatencyUs = 50'000;
constexpr int64_t kLatencySamples = kLatencyUs * kRate / 1'000'000;

// The whole timeline rendered from sample 0, time 0.
std::vector<int16_t> render_all(const std::vector<ToneEvent>& timeline, std::size_t count) {
    std::vector<int16_t> out(count);
    console::SquareWave(kRate, 0).render(timeline, out);
    return out;
}

// The worklet: renders block after block, and before each block takes the changes that have
// reached it by then. A change reaches it `late_us` after its stamp.
struct Worklet {
    console::TonePlacer player{kRate, kLatencyUs};
    std::vector<int16_t> out;

    // Renders until sample `until`, the page's clock standing at page_start_us at sample 0.
    void run(int64_t until, int64_t page_start_us, std::vector<ToneEvent> changes, int64_t late_us = 0) {
        while (static_cast<int64_t>(out.size()) < until) {
            const int64_t page_now_us = page_start_us + static_cast<int64_t>(out.size()) * 1'000'000 / kRate;
            while (!changes.empty() && changes.front().at_us + late_us <= page_now_us) {
                player.tone(changes.front().at_us, changes.front().hz);
                changes.erase(changes.begin());
            }
            std::vector<int16_t> block(kBlock);
            player.render(block);
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    int64_t first_sound(int64_t from = 0) const {
        for (auto i = static_cast<std::size_t>(from); i < out.size(); ++i)
            if (out[i] != 0) return static_cast<int64_t>(i);
        return -1;
    }
};

// The first block that a change reaching the worklet at page time at_us comes before.
int64_t block_seeing(int64_t page_start_us, int64_t at_us) {
    int64_t n = 0;
    while (page_start_us + n * 1'000'000 / kRate < at_us) n += kBlock;
    return n;
}

// A figure on the page's clock: 440 Hz for 100 ms, 300 Hz for 120 ms, stop.
std::vector<ToneEvent> figure(int64_t at_us) { return {{at_us, 440}, {at_us + 100'000, 300}, {at_us + 220'000, 0}}; }

TEST(TonePlacer, ARunIsPlacedTheLatencyBehindAndEachChangeByItsDistanceFromTheFirst) {
    // Changes that reach the worklet on time or a little late give the samples of the figure
    // rendered whole from the first change's place, whatever the page's clock reads.
    for (int64_t late_us : {int64_t{0}, int64_t{3'000}, int64_t{30'000}}) {
        SCOPED_TRACE("changes " + std::to_string(late_us) + " us late");
        Worklet w;
        const int64_t page_start_us = 7'654'321;
        const int64_t stamp_us = page_start_us + 20'000;  // the figure starts 20 ms into the run
        w.run(kRate, page_start_us, figure(stamp_us), late_us);

        // Where the first change was placed: the latency after the block it came before.
        const int64_t anchor = block_seeing(page_start_us, stamp_us + late_us) + kLatencySamples;
        ASSERT_EQ(w.first_sound(), anchor);
        console::SquareWave reference_clock(kRate, 0);
        const int64_t anchor_us = reference_clock.time_of(anchor);
        std::vector<ToneEvent> placed;
        for (ToneEvent e : figure(stamp_us)) placed.push_back({anchor_us + e.at_us - stamp_us, e.hz});
        const auto want = render_all(placed, w.out.size());
        ASSERT_EQ(w.out, want);
        EXPECT_TRUE(w.player.idle()) << "the run is over";
    }
}

TEST(TonePlacer, AChangeTooLateForItsPlaceTakesEffectAtOnceAndAStopStillFades) {
    Worklet w;
    // The stop comes 200 ms after its stamp, far past the latency: the tone sounds until it
    // comes, then fades out within the fade's length.
    std::vector<ToneEvent> late_stop = {{1'000'000, 440}};
    w.run(kRate / 10, 1'000'000, late_stop);
    w.run(kRate / 2, 1'000'000, {{1'050'000, 0}}, 200'000);
    const int64_t arrival_block_end = block_seeing(1'000'000, 1'250'000);
    int64_t last = 0;
    for (std::size_t i = 0; i < w.out.size(); ++i)
        if (w.out[i] != 0) last = static_cast<int64_t>(i);
    EXPECT_GT(last, arrival_block_end - kBlock) << "the tone sounded until the stop came";
    EXPECT_LE(last, arrival_block_end + kRate / 1000 + kBlock) << "and stopped soon after, faded";
    EXPECT_LT(std::abs(int{w.out[static_cast<std::size_t>(last)]}), console::kToneAmplitude / 4) << "no click";
}

TEST(TonePlacer, SilenceWhileNothingSoundsIsNothingAndTheNextRunIsPlacedAfresh) {
    Worklet w;
    // A stop with nothing sounding places nothing: the tone after it anchors the run.
    w.run(kRate / 2, 0, {{10'000, 0}, {50'000, 440}, {150'000, 0}});
    const int64_t first = w.first_sound();
    EXPECT_EQ(first, block_seeing(0, 50'000) + kLatencySamples);
    EXPECT_TRUE(w.player.idle());

    // The page's clock jumps ten seconds ahead (its timers slept): the next run still starts the
    // latency after it reaches the worklet, not ten seconds later.
    const int64_t before = static_cast<int64_t>(w.out.size());
    w.run(before + kRate / 5, 10'000'000 - before * 1'000'000 / kRate, {{10'000'000, 300}, {10'050'000, 0}});
    EXPECT_EQ(w.first_sound(before), before + kLatencySamples);
}

TEST(TonePlacer, TheTimelineOnlyGoesForward) {
    // A change stamped before the one already placed holds from that one's place: the retune
    // from 440 to 300 Hz happens where 300 was asked, never before the first tone started.
    Worklet w;
    w.run(kRate / 2, 0, {{100'000, 440}, {90'000, 300}, {200'000, 0}});
    Worklet in_order;
    in_order.run(kRate / 2, 0, {{100'000, 440}, {100'000, 300}, {200'000, 0}});
    EXPECT_EQ(w.out, in_order.out);
}

TEST(TonePlacer, ARunFarBehindTheClockSkipsWhatItMissed) {
    // A tone stamped at 0 that stops at 3 s; the device renders 100 ms, then stalls while the
    // clock reaches 2 s. Caught up, the run goes on from where it should be by now, so the stop
    // comes 1 s (plus the latency) later instead of 2.9 s.
    Worklet w;
    w.player.tone(0, 440);
    w.player.tone(3'000'000, 0);
    w.run(kRate / 10, 0, {});
    const int64_t resumed = static_cast<int64_t>(w.out.size());
    w.player.catch_up(2'000'000, 500'000);
    w.run(resumed + 2 * kRate, 0, {});
    int64_t last = -1;
    for (std::size_t i = 0; i < w.out.size(); ++i)
        if (w.out[i] != 0) last = static_cast<int64_t>(i);
    const int64_t stop = resumed + (1'000'000 + kLatencyUs) * kRate / 1'000'000;
    EXPECT_LE(std::abs(last - stop), kRate / 1000 + 1) << "last sound at " << last << ", stop at " << stop;

    // A lag under the bound moves nothing.
    Worklet on_time, nudged;
    for (Worklet* w2 : {&on_time, &nudged})
        for (ToneEvent e : figure(0)) w2->player.tone(e.at_us, e.hz);
    on_time.run(kRate / 2, 0, {});
    nudged.run(kRate / 10, 0, {});
    nudged.player.catch_up(400'000, 500'000);
    nudged.run(kRate / 2, 0, {});
    EXPECT_EQ(nudged.out, on_time.out);
}

}  // namespace
