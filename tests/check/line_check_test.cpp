// SPDX-License-Identifier: MIT
// The line check on the simulated line: the recording, what the analysis reads from clean,
// stepped, silent, inverted, foreign and slow lines, the frame picture and the verdict.
#include "check/line_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "portlines/sim_port.h"
#include "portlines/timeline.h"
#include "rc5/encoder.h"
#include "trace/recorder.h"

namespace check {
namespace {

using portlines::SimPort;
using portlines::Timeline;

constexpr std::int16_t kIdle = 1;
constexpr std::int16_t kBurst = 0;
constexpr double kNsPerUs = 1'000.0;
constexpr double kPressAtUs = 300'000.0;  // after the check's power-up and timed reads
constexpr double kRepeatUs = 113'778.0;
constexpr std::int32_t kRecordUs = 1'000'000;

// A key press: the frame after a pause, its repeat, and a long rest.
Timeline press(const rc5::Frame& frame, const rc5::EncoderTiming& timing = {}) {
    Timeline line;
    line.add(kIdle, kPressAtUs);
    rc5::appendFrame(line, frame, timing);
    const double sinceFrameUs = static_cast<double>(line.endNs()) / kNsPerUs - kPressAtUs;
    line.add(kIdle, kRepeatUs - sinceFrameUs);
    rc5::appendFrame(line, frame, timing, 10'000'000.0);
    return line;
}

// The same line with every level's duration rounded to whole milliseconds, as an adapter
// that reports the modem lines once per millisecond shows it.
Timeline roundedToMilliseconds(const Timeline& line) {
    Timeline out;
    for (const Timeline::Segment& segment : line.segments()) {
        const double us = static_cast<double>(segment.endNs - segment.startNs) / kNsPerUs;
        out.add(segment.level, std::round(us / 1'000.0) * 1'000.0);
    }
    return out;
}

// Levels swapped: the line rests at 0 and a burst is 1.
Timeline inverted(const Timeline& line) {
    Timeline out;
    for (const Timeline::Segment& segment : line.segments()) {
        out.add(static_cast<std::int16_t>(1 - segment.level),
                static_cast<double>(segment.endNs - segment.startNs) / kNsPerUs);
    }
    out.add(kBurst, 10'000'000.0);  // and it stays at 0 after the last one
    return out;
}

// An NEC-style press: a 9 ms burst, 4.5 ms pause, then 32 bits of 560 µs bursts with
// 560 or 1690 µs pauses.
Timeline necPress() {
    Timeline line;
    line.add(kIdle, kPressAtUs).add(kBurst, 9'000.0).add(kIdle, 4'500.0);
    for (int bit = 0; bit < 32; ++bit) {
        line.add(kBurst, 560.0).add(kIdle, bit % 3 == 0 ? 1'690.0 : 560.0);
    }
    line.add(kBurst, 560.0).add(kIdle, 10'000'000.0);
    return line;
}

rc5::EncoderTiming demoTiming() {
    rc5::EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * 1.02;
    timing.burstWideningUs = 40.0;
    return timing;
}

struct Checked {
    ReadCost cost;
    LineAnalysis line;
    std::vector<Reason> reasons;
};

// What the check measures and records on the line, with each port call costing callUs.
Checked checkLine(const Timeline& timeline, double callUs = 1.0) {
    SimPort port(timeline);
    port.setLogging(false);
    port.setCallCostNs(std::llround(callUs * kNsPerUs));
    Checked checked;
    checked.cost = measureReadCost(port, port, kCostReads);
    checked.line = analyseLine(trace::recordFor(port, kRecordUs, kMaxRecordedLevels));
    checked.reasons = judge(true, checked.cost, checked.line);
    return checked;
}

TEST(LineCheckTest, JudgesEachKindOfLine) {
    const rc5::Frame key{1, 5, 12};
    struct Case {
        const char* name;
        Timeline line;
        double callUs;
        std::vector<Reason> reasons;
        int frames;
    };
    const Case cases[] = {
        {"a clean remote at nominal timing", press(key), 1.0, {}, 2},
        {"a remote 2 % slow with bursts 40 µs wider, as the demo's",
         press(key, demoTiming()),
         1.0,
         {},
         2},
        {"a clean remote read through a slow but steady adapter", press(key), 30.0, {}, 2},
        {"the same frames with every level rounded to whole milliseconds",
         roundedToMilliseconds(press(key)),
         1.0,
         {Reason::Stepped},
         2},
        {"no signal", Timeline().add(kIdle, 10'000'000.0), 1.0, {Reason::NoSignal}, 0},
        {"an unpowered receiver",
         Timeline().add(kBurst, 10'000'000.0),
         1.0,
         {Reason::InvertedIdle, Reason::NoSignal},
         0},
        {"an inverted line", inverted(press(key)), 1.0, {Reason::InvertedIdle, Reason::NotRc5}, 2},
        {"another protocol", necPress(), 1.0, {Reason::NotRc5}, 1},
        {"a read that takes 60 µs, over the limit", press(key), 60.0, {Reason::SlowRead}, 2},
    };
    for (const Case& c : cases) {
        const Checked checked = checkLine(c.line, c.callUs);
        EXPECT_EQ(checked.reasons, c.reasons) << c.name;
        EXPECT_EQ(checked.line.frameCount, c.frames) << c.name;
        EXPECT_FALSE(verdictSentence(checked.reasons, checked.cost, checked.line).empty());
    }
}

TEST(LineCheckTest, CleanFramesShowRc5LevelsAndDecode) {
    const Checked checked = checkLine(press({1, 5, 12}, demoTiming()));
    const LineAnalysis& line = checked.line;
    // Frame 1 1 1 00101 001100: 19 levels after its first burst, in each of two frames.
    EXPECT_EQ(line.levelCount, 2 * 19);
    EXPECT_EQ(line.nearCount, line.levelCount);
    EXPECT_EQ(line.changes, 1 + 2 * 19 + 1);  // the wait, both frames and the pause between
    // Quiet halves come out 40 µs short, bursts of two halves 40 µs long; the polling and
    // the calls around each timer reset take up to 5 µs off a level.
    EXPECT_NEAR(line.shortestUs, 907 - 40, 5);
    EXPECT_NEAR(line.longestUs, 2 * 907 + 40, 5);
    EXPECT_FALSE(line.stepPeriodUs);
    EXPECT_LT(line.stepShare, kSteppedShare);
    EXPECT_TRUE(line.decoded);
    EXPECT_EQ(line.frame.Ctr, 1);
    EXPECT_EQ(line.frame.Adr, 5);
    EXPECT_EQ(line.frame.Dat, 12);
    EXPECT_EQ(line.firstFrame.size(), 19u);
    EXPECT_EQ(line.firstFrame.front().level, kBurst);
    EXPECT_EQ(line.picture, "▔▁▔▁▔▁▁▔▁▔▔▁▁▔▔▁▁▔▁▔▔▁▔▁▁▔▁▔");
    EXPECT_EQ(line.bits, "1 1 1 0 0 1 0 1 0 0 1 1 0 0");
    EXPECT_TRUE(checked.reasons.empty());
    EXPECT_NE(verdictSentence(checked.reasons, checked.cost, checked.line).find("Fit for RC-5"),
              std::string::npos);
}

TEST(LineCheckTest, SteppedLevelsGiveTheirPeriod) {
    const Checked checked = checkLine(roundedToMilliseconds(press({1, 5, 12})));
    ASSERT_TRUE(checked.line.stepPeriodUs);
    // Polling adds a microsecond or two to each level.
    EXPECT_NEAR(*checked.line.stepPeriodUs, 1'000, 3);
    EXPECT_GE(checked.line.stepShare, kSteppedShare);
    const std::string verdict = verdictSentence(checked.reasons, checked.cost, checked.line);
    EXPECT_NE(verdict.find("Not fit for RC-5"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("steps of"), std::string::npos) << verdict;
}

TEST(LineCheckTest, StepPeriodOfExactMultiples) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> durations;
        std::int32_t period;
        double share;
    };
    const Case cases[] = {
        {"whole milliseconds", {1'000, 2'000, 1'000, 1'000, 2'000}, 1'000, 1.0},
        {"a 16 ms latency timer", {16'000, 32'000, 16'000, 48'000}, 16'000, 1.0},
        {"RC-5 half-bits are no steps", {889, 1'778, 889, 889, 1'778}, 1'778, 0.4},
        // Near the ends of the 32-bit range the sum of a duration and half a period would
        // overflow 32 bits; 2147483000 is 1000 * 2147483 and 16000 * 134217 + 11000.
        {"the longest durations", {2'147'483'000, 2'147'483'647, 1'000}, 1'000, 2.0 / 3.0},
        {"the largest duration, 1 µs short of 131072 times 16384 µs",
         {std::numeric_limits<std::int32_t>::max()},
         16'384,
         1.0},
        {"negative and zero durations lie on no grid",
         {std::numeric_limits<std::int32_t>::min(), -1'000, 0, 1'000},
         1'000,
         0.25},
    };
    for (const Case& c : cases) {
        const std::optional<StepFit> fit = bestStepPeriod(c.durations);
        ASSERT_TRUE(fit) << c.name;
        EXPECT_EQ(fit->periodUs, c.period) << c.name;
        EXPECT_DOUBLE_EQ(fit->share, c.share) << c.name;
    }
    EXPECT_FALSE(bestStepPeriod({}));
}

// The levels of a timeline after its first, as a recording gives them.
std::vector<trace::TraceLine> levelsOf(const Timeline& line) {
    std::vector<trace::TraceLine> levels;
    for (const Timeline::Segment& segment : line.segments()) {
        levels.push_back(trace::TraceLine{
            segment.level, static_cast<std::int32_t>(std::llround(
                               static_cast<double>(segment.endNs - segment.startNs) / kNsPerUs))});
    }
    return levels;
}

TEST(LineCheckTest, FirstFrameIsTheFirstAfterAPause) {
    // The recording begins inside a frame of another key: its rest is not the first frame.
    Timeline line;
    line.add(kBurst, 300.0).add(kIdle, 889.0).add(kBurst, 1'778.0).add(kIdle, 60'000.0);
    rc5::appendFrame(line, {0, 3, 7}, {}, 60'000.0);
    const std::vector<trace::TraceLine> recording = levelsOf(line);
    const LineAnalysis analysis = analyseLine(recording);
    EXPECT_EQ(analysis.frameCount, 2);
    ASSERT_FALSE(analysis.firstFrame.empty());
    EXPECT_EQ(analysis.firstFrame.front(), recording[4]);
    EXPECT_TRUE(analysis.decoded);
    EXPECT_EQ(analysis.frame.Ctr, 0);
    EXPECT_EQ(analysis.frame.Adr, 3);
    EXPECT_EQ(analysis.frame.Dat, 7);
}

TEST(LineCheckTest, PictureShowsEveryHalfAndItsBits) {
    struct Case {
        rc5::Frame frame;
        const char* picture;
        const char* bits;
    };
    const Case cases[] = {
        {{1, 5, 12}, "▔▁▔▁▔▁▁▔▁▔▔▁▁▔▔▁▁▔▁▔▔▁▔▁▁▔▁▔", "1 1 1 0 0 1 0 1 0 0 1 1 0 0"},
        // Ends in a quiet half, which runs on into the rest.
        {{0, 0, 0}, "▔▁▔▁▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔", "1 1 0 0 0 0 0 0 0 0 0 0 0 0"},
        {{1, 31, 63}, "▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁▔▁", "1 1 1 1 1 1 1 1 1 1 1 1 1 1"},
    };
    for (const Case& c : cases) {
        Timeline line = rc5::encodeFrame(c.frame, {}, 0.0);
        std::vector<trace::TraceLine> frame = levelsOf(line);
        const FramePicture picture = drawFrame(frame);
        EXPECT_EQ(picture.line, c.picture) << c.bits;
        EXPECT_EQ(picture.bits, c.bits) << c.picture;
    }
    // Halves that do not differ make no bit.
    const FramePicture broken = drawFrame({{kBurst, 889}, {kIdle, 889}, {kBurst, 1'778}});
    EXPECT_EQ(broken.line, "▔▁▔▁▁▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔▔");
    EXPECT_EQ(broken.bits, "1 1 0 ? ? ? ? ? ? ? ? ? ? ?");
}

TEST(LineCheckTest, ReadCostAndIdleLevel) {
    SimPort port(Timeline().add(kIdle, 1'000'000.0));
    port.setCallCostNs(3'000);
    const ReadCost cost = measureReadCost(port, port, 100);
    EXPECT_EQ(cost.reads, 100);
    EXPECT_DOUBLE_EQ(cost.medianUs, 3.0);
    EXPECT_DOUBLE_EQ(cost.p99Us, 3.0);
    EXPECT_EQ(cost.idleLevel, kIdle);

    // Slow reads: as many as the time limit holds.
    port.setCallCostNs(1'000'000);
    const ReadCost slow = measureReadCost(port, port, kCostReads);
    EXPECT_EQ(slow.reads, kCostTimeLimitUs / 1'000);
    EXPECT_DOUBLE_EQ(slow.p99Us, 1'000.0);

    SimPort resting(Timeline().add(kBurst, 1'000'000.0));
    EXPECT_EQ(measureReadCost(resting, resting, 100).idleLevel, kBurst);
}

TEST(LineCheckTest, NoModemLinesIsTheOnlyReason) {
    EXPECT_EQ(judge(false, ReadCost{}, LineAnalysis{}), std::vector<Reason>{Reason::NoModemLines});
}

}  // namespace
}  // namespace check
