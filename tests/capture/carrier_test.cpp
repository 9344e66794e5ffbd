// SPDX-License-Identifier: MIT
// Carrier merging: 36 and 56 kHz pulses inside bursts, either way up, merged into bursts
// and measured; demodulated captures and single spikes left as they are.
#include "capture/carrier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture_files.h"

namespace capture {
namespace {

// A stream over levels held in memory.
class VectorStream : public LevelStream {
public:
    explicit VectorStream(std::vector<Level> levels) : levels_(std::move(levels)) {}
    bool read(std::vector<Level>& out, std::size_t max) override {
        std::size_t taken = 0;
        while (taken < max && next_ < levels_.size()) {
            out.push_back(levels_[next_++]);
            ++taken;
        }
        return taken > 0;
    }
    const CaptureInfo& info() const override { return info_; }

private:
    std::vector<Level> levels_;
    std::size_t next_ = 0;
    CaptureInfo info_{"test", "IR", 1000};
};

// A capture built level by level: rests, and bursts either steady or of carrier pulses.
class Line {
public:
    explicit Line(std::int16_t rest) : rest_(rest) {}
    Line& rest(std::int64_t ns) { return add(rest_, ns); }
    Line& steady(std::int64_t ns) { return add(static_cast<std::int16_t>(1 - rest_), ns); }
    // `periods` carrier periods, each `onNs` at the burst's level, then the rest's.
    Line& carrier(int periods, std::int64_t periodNs, std::int64_t onNs) {
        for (int i = 0; i < periods; ++i) {
            steady(onNs);
            rest(periodNs - onNs);
        }
        return *this;
    }
    std::int64_t now() const { return now_; }
    const std::vector<Level>& levels() const { return levels_; }

private:
    Line& add(std::int16_t level, std::int64_t ns) {
        if (!levels_.empty() && levels_.back().level == level) {
            levels_.back().lengthNs += ns;
        } else {
            levels_.push_back(Level{level, now_, ns});
        }
        now_ += ns;
        return *this;
    }
    std::int16_t rest_;
    std::int64_t now_ = 0;
    std::vector<Level> levels_;
};

struct Merged {
    std::vector<Level> levels;
    CarrierReport report;
};

Merged merge(const std::vector<Level>& levels, std::size_t block = 5) {
    VectorStream source(levels);
    CarrierMerger merger(source);
    Merged merged;
    merged.levels = readAll(merger, block);
    merged.report = merger.report();
    return merged;
}

constexpr std::int64_t kPeriod36kHzNs = 27'778;
constexpr std::int64_t kPeriod56kHzNs = 17'857;
constexpr int kPeriodsPerHalfBit = 32;  // 889 us at 36 kHz
constexpr std::int64_t kHalfBitNs = kPeriodsPerHalfBit * kPeriod36kHzNs;

TEST(CarrierMerger, BurstsOf36kHzPulsesMergeAndMeasure) {
    // Bursts low with short highs inside, as a receiver channel that passes the carrier shows.
    Line line(1);
    line.rest(2'000'000).carrier(kPeriodsPerHalfBit, kPeriod36kHzNs, 19'000);
    line.rest(kHalfBitNs).carrier(2 * kPeriodsPerHalfBit, kPeriod36kHzNs, 19'000);
    line.rest(5'000'000);
    const Merged merged = merge(line.levels());
    const std::vector<Level> expected = {
        {1, 0, 2'000'000},
        {0, 2'000'000, kHalfBitNs},
        {1, 2'000'000 + kHalfBitNs, kHalfBitNs},
        {0, 2'000'000 + 2 * kHalfBitNs, 2 * kHalfBitNs},
        {1, 2'000'000 + 4 * kHalfBitNs, 5'000'000},
    };
    EXPECT_EQ(merged.levels, expected);
    EXPECT_TRUE(merged.report.present);
    EXPECT_FALSE(merged.report.inverted);
    EXPECT_EQ(merged.report.bursts, 2);
    EXPECT_NEAR(merged.report.frequencyHz, 36'000, 10);
    EXPECT_NEAR(merged.report.dutyCycle, 19'000.0 / kPeriod36kHzNs, 0.001);
}

TEST(CarrierMerger, LineRestingLowIsTurnedOverSoThatBurstsReadZero) {
    // A bare photodiode: the line rests low and the carrier's pulses are short highs.
    Line line(0);
    line.rest(1'000'000).carrier(40, kPeriod56kHzNs, 6'000).rest(3'000'000);
    line.carrier(40, kPeriod56kHzNs, 6'000).rest(1'000'000);
    const Merged merged = merge(line.levels());
    const std::int64_t burstNs = 40 * kPeriod56kHzNs;
    const std::vector<Level> expected = {
        {1, 0, 1'000'000},
        {0, 1'000'000, burstNs},
        {1, 1'000'000 + burstNs, 3'000'000},
        {0, 4'000'000 + burstNs, burstNs},
        {1, 4'000'000 + 2 * burstNs, 1'000'000},
    };
    EXPECT_EQ(merged.levels, expected);
    EXPECT_TRUE(merged.report.inverted);
    EXPECT_NEAR(merged.report.frequencyHz, 56'000, 10);
    EXPECT_NEAR(merged.report.dutyCycle, 6'000.0 / kPeriod56kHzNs, 0.001);
}

TEST(CarrierMerger, CaptureOpeningInsideABurst) {
    Line line(1);
    line.carrier(20, kPeriod36kHzNs, 9'000).rest(2'000'000).carrier(20, kPeriod36kHzNs, 9'000);
    line.rest(1'000'000);
    const Merged merged = merge(line.levels(), 1);
    ASSERT_EQ(merged.levels.size(), 4U);
    EXPECT_EQ(merged.levels[0], (Level{0, 0, 20 * kPeriod36kHzNs}));
    EXPECT_EQ(merged.levels[2].level, 0);
    EXPECT_EQ(merged.levels[2].lengthNs, 20 * kPeriod36kHzNs);
    EXPECT_EQ(merged.levels.back().startNs + merged.levels.back().lengthNs, line.now());
}

TEST(CarrierMerger, DemodulatedCapturesAndSpikesStandAsCaptured) {
    Line line(1);
    line.rest(2'000'000).steady(889'000).rest(889'000).steady(1'778'000);
    line.rest(500'000).steady(5'000).rest(500'000);  // one spike of noise
    line.rest(100'000).steady(10'000).rest(10'000).steady(10'000).rest(100'000);  // two
    const Merged merged = merge(line.levels());
    EXPECT_EQ(merged.levels, line.levels());
    EXPECT_FALSE(merged.report.present);
    EXPECT_EQ(merged.report.bursts, 0);
}

TEST(CarrierMerger, CarrierAfterManyLevelsKeepsTheirSense) {
    // More demodulated levels than the look-ahead holds, then a burst with carrier.
    Line line(1);
    for (std::size_t i = 0; i < kCarrierLookaheadLevels; ++i) {
        line.rest(1'000'000).steady(889'000);
    }
    const std::vector<Level> demodulated = line.levels();
    line.rest(1'000'000).carrier(kPeriodsPerHalfBit, kPeriod36kHzNs, 9'000).rest(1'000'000);
    const Merged merged = merge(line.levels(), 1000);
    ASSERT_EQ(merged.levels.size(), demodulated.size() + 3);
    EXPECT_TRUE(std::equal(demodulated.begin(), demodulated.end(), merged.levels.begin()));
    EXPECT_EQ(merged.levels[demodulated.size() + 1].level, 0);
    EXPECT_EQ(merged.levels[demodulated.size() + 1].lengthNs, kHalfBitNs);
    EXPECT_TRUE(merged.report.present);
}

// The levels pushed a block at a time, in blocks of the given sizes in turn, then finished.
std::vector<Level> pushedInBlocks(const std::vector<Level>& levels,
                                  const std::vector<std::size_t>& sizes) {
    CarrierMerging merging;
    std::vector<Level> out;
    std::size_t next = 0;
    for (std::size_t i = 0; next < levels.size(); ++i) {
        const std::size_t end = std::min(levels.size(), next + sizes[i % sizes.size()]);
        for (; next < end; ++next) {
            merging.push(levels[next]);
        }
        merging.take(out, SIZE_MAX);
    }
    merging.finish();
    merging.take(out, SIZE_MAX);
    return out;
}

// The levels handed in one block after another come out as the stream form gives them,
// however the capture is split: a line resting low with its carrier after the look-ahead's
// end and one with its first carrier burst inside it.
TEST(CarrierMerging, GivesTheSameLevelsForEverySplitOfTheCapture) {
    Line late(1);
    for (std::size_t i = 0; i + 1 < kCarrierLookaheadLevels / 2; ++i) {
        late.rest(1'000'000).steady(889'000);
    }
    late.rest(1'000'000).carrier(kPeriodsPerHalfBit, kPeriod36kHzNs, 9'000).rest(1'000'000);
    Line low(0);
    low.rest(5'000'000).carrier(kPeriodsPerHalfBit, kPeriod36kHzNs, 9'000).rest(3'000'000);
    low.carrier(2 * kPeriodsPerHalfBit, kPeriod56kHzNs, 6'000).rest(4'000'000);
    for (const Line* line : {&late, &low}) {
        const std::vector<Level> whole = merge(line->levels(), 4096).levels;
        ASSERT_FALSE(whole.empty());
        for (const std::vector<std::size_t>& sizes :
             {std::vector<std::size_t>{1}, {7, 3}, {4095, 2, 4097}, {100'000}}) {
            EXPECT_EQ(pushedInBlocks(line->levels(), sizes), whole) << sizes.front();
        }
    }
    // The line resting low comes out the right way up: it ends idle.
    EXPECT_EQ(merge(low.levels(), 4096).levels.back().level, 1);
}

// Nothing comes out before the line's rest is known, and once the look-ahead is full the
// levels stand as they are: the memory held stays bounded.
TEST(CarrierMerging, HoldsTheLevelsUntilTheRestIsKnown) {
    CarrierMerging merging;
    std::vector<Level> out;
    std::int64_t now = 0;
    for (std::size_t i = 0; i < 2 * kCarrierLookaheadLevels; ++i) {
        merging.push(Level{static_cast<std::int16_t>(i % 2), now, 1'000'000});
        now += 1'000'000;
        if (i < kCarrierLookaheadLevels / 2) {
            EXPECT_EQ(merging.take(out, SIZE_MAX), 0U) << i;
        }
    }
    EXPECT_GT(merging.take(out, SIZE_MAX), kCarrierLookaheadLevels);
    EXPECT_EQ(out.front(), (Level{0, 0, 1'000'000}));
}

}  // namespace
}  // namespace capture
