// SPDX-License-Identifier: MIT
// The frame decoder on the simulated line: clean frames at tolerated timing, the idle
// line, the start pattern, the bit timeout, the error marks and the sample schedule.
#include "rc5/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "portlines/sim_port.h"
#include "rc5/encoder.h"

namespace rc5 {
namespace {

using portlines::Call;
using portlines::Routine;
using portlines::SimPort;
using portlines::Timeline;

constexpr double kLeadingIdleUs = 10'000.0;  // the frame's first burst; an even µs, so
                                             // that a DCD poll lands exactly on it
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kCallUs = SimPort::kDefaultCallCostNs / kNsPerUs;

FrameResult decode(const Timeline& line) {
    SimPort port(line);
    port.setLogging(false);
    FrameResult result{7, 7, 7};
    RC5(port, result);
    return result;
}

void expectResult(const FrameResult& actual, std::int16_t ctr, std::int16_t adr, std::int16_t dat,
                  const std::string& what) {
    EXPECT_EQ(actual.Ctr, ctr) << what;
    EXPECT_EQ(actual.Adr, adr) << what;
    EXPECT_EQ(actual.Dat, dat) << what;
}

// The line with level forced over [fromUs, toUs).
Timeline withLevelOver(const Timeline& line, std::int16_t level, double fromUs, double toUs) {
    const std::int64_t fromNs = std::llround(fromUs * kNsPerUs);
    const std::int64_t toNs = std::llround(toUs * kNsPerUs);
    std::vector<std::int64_t> edges = {0, fromNs, toNs};
    for (const Timeline::Segment& segment : line.segments()) {
        edges.push_back(segment.endNs);
    }
    std::sort(edges.begin(), edges.end());
    Timeline out;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const std::int64_t start = edges[i - 1];
        const bool forced = start >= fromNs && start < toNs;
        out.add(forced ? level : line.levelAt(start),
                static_cast<double>(edges[i] - start) / kNsPerUs);
    }
    return out;
}

// The line from fromUs on, moved to start at time 0.
Timeline fromTime(const Timeline& line, double fromUs) {
    const std::int64_t fromNs = std::llround(fromUs * kNsPerUs);
    Timeline out;
    for (const Timeline::Segment& segment : line.segments()) {
        const std::int64_t start = std::max(segment.startNs, fromNs);
        if (segment.endNs > start) {
            out.add(segment.level, static_cast<double>(segment.endNs - start) / kNsPerUs);
        }
    }
    return out;
}

// Where bit n of the frame (0 and 1 the start bits, 2 the control bit, 3 to 7 the address,
// 8 to 13 the command) begins on a line from encodeFrame at nominal timing.
double bitStartUs(int n) {
    return kLeadingIdleUs + (2 * n - 1) * kNominalHalfBitUs;
}

// --- Clean frames -----------------------------------------------------------------------

struct TimingCase {
    const char* name;
    double halfBitFactor;
    double burstWideningUs;
    double jitterUs;
    std::uint32_t seed;
};

const TimingCase kTolerableTimings[] = {
    {"nominal", 1.00, 0.0, 0.0, 1},
    {"half-bit 5 % short", 0.95, 0.0, 0.0, 1},
    {"half-bit 5 % long", 1.05, 0.0, 0.0, 1},
    {"bursts 100 us wider", 1.00, 100.0, 0.0, 1},
    {"bursts 100 us narrower", 1.00, -100.0, 0.0, 1},
    {"long half-bit and wide bursts", 1.05, 100.0, 0.0, 1},
    {"short half-bit and narrow bursts", 0.95, -100.0, 0.0, 1},
    {"long half-bit and narrow bursts", 1.05, -100.0, 0.0, 1},
    {"short half-bit and wide bursts", 0.95, 100.0, 0.0, 1},
    {"the demo remote's timing", 1.02, 40.0, 0.0, 1},
    {"jitter 20 us", 1.00, 0.0, 20.0, 1},
    {"jitter 20 us, other seed", 1.00, 0.0, 20.0, 12345},
    {"jitter 20 us on the demo timing", 1.02, 40.0, 20.0, 99},
};

const Frame kCleanFrames[] = {
    {1, 5, 12},
    {0, 0, 0},
    {1, 31, 63},
    {0, 31, 0},
    {1, 0, 63},
    {0, 21, 42},
    {1, 10, 21},
    {0, 0b10000, 0b100000},
    {1, 0b00001, 0b000001},
};

TEST(DecoderCleanFrameTest, DecodesEveryFrameAtToleratedTiming) {
    for (const TimingCase& t : kTolerableTimings) {
        EncoderTiming timing;
        timing.halfBitUs = kNominalHalfBitUs * t.halfBitFactor;
        timing.burstWideningUs = t.burstWideningUs;
        timing.jitterUs = t.jitterUs;
        timing.seed = t.seed;
        for (const Frame& f : kCleanFrames) {
            const FrameResult result = decode(encodeFrame(f, timing, kLeadingIdleUs));
            expectResult(result, static_cast<std::int16_t>(f.Ctr), static_cast<std::int16_t>(f.Adr),
                         static_cast<std::int16_t>(f.Dat),
                         std::string(t.name) + ", frame " + std::to_string(f.Ctr) + "/" +
                             std::to_string(f.Adr) + "/" + std::to_string(f.Dat));
        }
    }
}

TEST(DecoderCleanFrameTest, ResultLineOfTheExampleFrame) {
    const FrameResult result = decode(encodeFrame({1, 5, 12}, {}, kLeadingIdleUs));
    EXPECT_EQ(resultLine(result), "Ctr =  1 Adr =  5 DAT =  12");
}

TEST(DecoderCleanFrameTest, RealTimeModeOnlyDuringTheDecode) {
    SimPort port(encodeFrame({0, 3, 7}, {}, kLeadingIdleUs));
    FrameResult result;
    RC5(port, result);
    const std::vector<Call>& log = port.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front().routine, Routine::REALTIME);
    EXPECT_EQ(log.front().value, -1);
    EXPECT_EQ(log[1].routine, Routine::TIMEINIT);
    EXPECT_EQ(log.back().routine, Routine::REALTIME);
    EXPECT_EQ(log.back().value, 0);
    const auto realTimeCalls = std::count_if(
        log.begin(), log.end(), [](const Call& c) { return c.routine == Routine::REALTIME; });
    EXPECT_EQ(realTimeCalls, 2);
    EXPECT_FALSE(port.realTime());
}

// --- The wait for a frame ---------------------------------------------------------------

TEST(DecoderWaitTest, IdleLineEndsTheWaitAfter500UnitsAndMarksErrors) {
    SimPort port;  // the line stays at 1
    port.setLogging(false);
    FrameResult result{7, 7, 7};
    RC5(port, result);
    EXPECT_EQ(resultLine(result), "Ctr = -1 Adr = -1 DAT =  0");

    // REALTIME and TIMEINIT at 0 and 1 µs; the wait polls DCD at even and TIMEREAD at odd
    // µs, and TIMEREAD first reads 500 at 5000001 µs: the wait ends at 5000002 µs.
    const std::int64_t waitEndUs = 5'000'002;
    // Three start samples and the TIMEREAD that ends the frame wait.
    const std::int64_t startPatternUs = 444 + 1 + 888 + 1 + 888 + 1 + 1;
    // Each bit times out: TIMEINITUS, DCD, polls up to a reading of 800, the fresh
    // TIMEREADUS, DELAYUS 444 and the second-half DCD.
    const std::int64_t bitUs = 1 + 1 + 800 + 1 + 444 + 1;
    const std::int64_t endUs = waitEndUs + startPatternUs + 12 * (888 + bitUs) + 1;
    EXPECT_EQ(port.nowNs(), endUs * kNsPerUs);
    EXPECT_FALSE(port.realTime());
}

// Calls from the first DCD that reads 0 onwards, as {routine, value, time in µs}.
struct ExpectedCall {
    Routine routine;
    std::int32_t value;
    std::int64_t timeUs;
};

void expectCallsFrom(const std::vector<Call>& log, std::size_t first,
                     const std::vector<ExpectedCall>& expected) {
    ASSERT_GE(log.size(), first + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Call& call = log[first + i];
        EXPECT_EQ(call.routine, expected[i].routine) << "call " << i;
        EXPECT_EQ(call.value, expected[i].value) << "call " << i;
        EXPECT_EQ(call.timeNs, expected[i].timeUs * kNsPerUs) << "call " << i;
    }
}

std::size_t firstDcdAtZero(const std::vector<Call>& log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].routine == Routine::DCD && log[i].value == 0) {
            return i;
        }
    }
    return log.size();
}

TEST(DecoderWaitTest, LineAlreadyAtZeroIsSampledAtOnceFromThatMoment) {
    // The decode starts 300 µs into the frame's first burst.
    const Timeline line = fromTime(encodeFrame({1, 5, 12}), 300.0);
    SimPort port(line);
    FrameResult result;
    RC5(port, result);
    expectResult(result, 1, 5, 12, "decoded");

    const std::vector<Call>& log = port.log();
    expectCallsFrom(log, 0,
                    {
                        {Routine::REALTIME, -1, 0},
                        {Routine::TIMEINIT, 0, 1},
                        {Routine::DCD, 0, 2},  // the wait ends at its first reading
                        {Routine::TIMEREAD, 0, 3},
                        {Routine::DELAYUS, 444, 4},
                        {Routine::DCD, 0, 448},
                        {Routine::DELAYUS, 888, 449},
                        {Routine::DCD, 1, 1'337},
                        {Routine::DELAYUS, 888, 1'338},
                        {Routine::DCD, 0, 2'226},
                        {Routine::TIMEREAD, 0, 2'227},
                        {Routine::DELAYUS, 888, 2'228},
                        {Routine::TIMEINITUS, 0, 3'116},
                        {Routine::DCD, 1, 3'117},  // the control bit's first half
                    });
}

TEST(DecoderWaitTest, FailedStartPatternWaitsAgainFromTheCurrentLevel) {
    // A 100 µs glitch at 1000 µs fails the start pattern; the frame's first burst begins
    // at 3100 µs, before the wait starts again at 3226 µs, which therefore ends at once.
    Timeline line;
    line.add(1, 1'000.0).add(0, 100.0).add(1, 2'000.0);
    appendFrame(line, {1, 5, 12});
    SimPort port(line);
    FrameResult result;
    RC5(port, result);
    expectResult(result, 1, 5, 12, "decoded");

    const std::vector<Call>& log = port.log();
    const std::size_t first = firstDcdAtZero(log);
    ASSERT_LT(first, log.size());
    expectCallsFrom(log, first,
                    {
                        {Routine::DCD, 0, 1'000},
                        {Routine::TIMEREAD, 0, 1'001},
                        {Routine::DELAYUS, 444, 1'002},
                        {Routine::DCD, 1, 1'446},  // burst expected: fails
                        {Routine::DELAYUS, 888, 1'447},
                        {Routine::DCD, 1, 2'335},  // all three samples are taken
                        {Routine::DELAYUS, 888, 2'336},
                        {Routine::DCD, 0, 3'224},
                        {Routine::TIMEREAD, 0, 3'225},
                        {Routine::DCD, 0, 3'226},  // the new wait: the line is at 0 already
                        {Routine::TIMEREAD, 0, 3'227},
                        {Routine::DELAYUS, 444, 3'228},
                        {Routine::DCD, 0, 3'672},
                        {Routine::DELAYUS, 888, 3'673},
                        {Routine::DCD, 1, 4'561},
                        {Routine::DELAYUS, 888, 4'562},
                        {Routine::DCD, 0, 5'450},
                        {Routine::TIMEREAD, 0, 5'451},
                        {Routine::DELAYUS, 888, 5'452},
                        {Routine::TIMEINITUS, 0, 6'340},
                        {Routine::DCD, 1, 6'341},
                    });
}

// --- One bit ----------------------------------------------------------------------------

TEST(DecoderBitTest, MidBitChangeTimeout) {
    // RC5Bit starts at time 0: TIMEINITUS at 0, the first-half DCD one call later, then
    // TIMEREADUS and DCD in turn. The change is late when the fresh TIMEREADUS after the
    // wait reads 800 or more.
    struct Case {
        const char* name;
        std::int64_t callCostNs;
        std::int16_t bit;
        double changeUs;  // from the first-half level to the other
        bool late;
    };
    const Case cases[] = {
        // 100 ns calls: the poll at 799.5 µs sees the change, the fresh reading is 799.6.
        {"fine polling, change just before 800 us, bit 1", 100, 1, 799.5, false},
        {"fine polling, change just before 800 us, bit 0", 100, 0, 799.5, false},
        // The reading of 800 at 800.0 µs ends the wait; the fresh reading is 800.2.
        {"fine polling, change at exactly 800 us, bit 1", 100, 1, 800.0, true},
        {"fine polling, change at exactly 800 us, bit 0", 100, 0, 800.0, true},
        // 1 µs calls: DCD at odd µs; the change seen at 797 µs is read fresh at 798.
        {"1 us calls, change seen at 797 us", 1'000, 1, 797.0, false},
        // Seen at 799 µs, read fresh at 800.
        {"1 us calls, change seen at 799 us", 1'000, 0, 798.5, true},
        {"1 us calls, change at exactly 800 us", 1'000, 1, 800.0, true},
        {"no change within the bit", 1'000, 0, 1'200.0, true},
    };
    for (const Case& c : cases) {
        Timeline line;
        line.add(c.bit, c.changeUs).add(static_cast<std::int16_t>(1 - c.bit), 800.0);
        SimPort port(line);
        port.setCallCostNs(c.callCostNs);
        port.setLogging(false);
        FrameResult result{1, 5, 12};
        EXPECT_EQ(RC5Bit(port, result), c.bit) << c.name;  // the first-half reading
        if (c.late) {
            expectResult(result, -1, -1, -1, c.name);
        } else {
            expectResult(result, 1, 5, 12, c.name);
        }
    }
}

TEST(DecoderBitTest, SecondHalfMustShowTheOtherLevel) {
    struct Case {
        const char* name;
        std::int16_t bit;
        double changeUs;
        double otherLevelUs;  // how long the other level lasts after the change
        bool error;
    };
    const Case cases[] = {
        {"bit 1 with its burst", 1, 400.0, 888.0, false},
        {"bit 0 with its quiet half", 0, 400.0, 888.0, false},
        // The sample 446 µs after the change finds the first-half level again.
        {"bit 1 whose burst is too short", 1, 400.0, 300.0, true},
        {"bit 0 whose quiet half is too short", 0, 400.0, 300.0, true},
    };
    for (const Case& c : cases) {
        Timeline line;
        line.add(c.bit, c.changeUs)
            .add(static_cast<std::int16_t>(1 - c.bit), c.otherLevelUs)
            .add(c.bit, 2'000.0);
        SimPort port(line);
        port.setLogging(false);
        FrameResult result{0, 9, 33};
        EXPECT_EQ(RC5Bit(port, result), c.bit) << c.name;
        if (c.error) {
            expectResult(result, -1, -1, -1, c.name);
        } else {
            expectResult(result, 0, 9, 33, c.name);
        }
    }
}

TEST(DecoderBitTest, ErrorMarksAllThreeFields) {
    FrameResult result{1, 31, 63};
    RC5Error(result);
    expectResult(result, -1, -1, -1, "after RC5Error");
}

// --- Errors within a frame --------------------------------------------------------------

TEST(DecoderFrameErrorTest, LaterStepsWriteOverTheMarks) {
    // One bit of a nominal frame loses its mid-bit change: both halves forced quiet (the
    // first half reads 1) or both forced to a burst (it reads 0). The bit times out and
    // marks an error; the next bit resynchronises on its own change.
    struct Case {
        const char* name;
        Frame frame;
        int bit;  // 2 control, 3 to 7 address, 8 to 13 command
        std::int16_t forcedLevel;
        std::int16_t ctr, adr, dat;
    };
    const Case cases[] = {
        // Ctr takes the first-half reading; Adr and Dat start again from 0.
        {"control bit 0 read as 1", {0, 5, 12}, 2, 1, 1, 5, 12},
        {"control bit 1 read as 0", {1, 5, 12}, 2, 0, 0, 5, 12},
        // Adr 10101: 1, then 2 -> -1 + 1 = 0, then 1, 2, 5.
        {"address bit 8 (a 0) read as 1", {1, 21, 42}, 4, 1, -1, 5, 42},
        // Adr 10000: 0 -> -1 + 0 = -1, then -2, -4, -8, -16.
        {"address bit 16 (a 1) read as 0", {0, 16, 63}, 3, 0, -1, -16, 63},
        // Adr 11111: 1, 3, 7, 15, then 30 -> -1 + 1 = 0.
        {"last address bit of 31 read as 1 with an error", {1, 31, 0}, 7, 1, -1, 0, 0},
        // Dat 100000: 0 -> -1 + 0 = -1, then -2, -4, -8, -16, -32.
        {"command bit 32 (a 1) read as 0", {1, 5, 32}, 8, 0, -1, -1, -32},
        // Dat 101010: 1, 2, 5, then 10 -> -1 + 1 = 0, then 1, 2.
        {"command bit 4 (a 0) read as 1", {0, 21, 42}, 11, 1, -1, -1, 2},
        // Dat 001100: 0, 0, 1, 3, 6, then 12 -> -1 + 1 = 0.
        {"last command bit (a 0) read as 1", {1, 5, 12}, 13, 1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const Timeline clean = encodeFrame(c.frame, {}, kLeadingIdleUs);
        const double startUs = bitStartUs(c.bit);
        const Timeline broken =
            withLevelOver(clean, c.forcedLevel, startUs, startUs + 2 * kNominalHalfBitUs);
        expectResult(decode(broken), c.ctr, c.adr, c.dat, c.name);
    }
}

// --- The sample schedule ----------------------------------------------------------------

TEST(DecoderScheduleTest, SamplesFollowTheScheduleAndEachBitResynchronises) {
    const Frame frame{1, 5, 12};
    SimPort port(encodeFrame(frame, {}, kLeadingIdleUs));
    FrameResult result;
    RC5(port, result);
    expectResult(result, 1, 5, 12, "decoded");
    const std::vector<Call>& log = port.log();

    // Every delay, in order.
    std::vector<std::int32_t> delays;
    for (const Call& c : log) {
        if (c.routine == Routine::DELAYUS) {
            delays.push_back(c.value);
        }
    }
    std::vector<std::int32_t> expectedDelays = {444, 888, 888, 888, 444};
    for (int bit = 0; bit < 11; ++bit) {
        expectedDelays.push_back(888);
        expectedDelays.push_back(444);
    }
    EXPECT_EQ(delays, expectedDelays);

    // Samples: a DCD right after a delay (with only TIMEINITUS between). Mid-bit changes:
    // the last DCD of a bit's wait, just before its fresh TIMEREADUS and DELAYUS 444.
    std::vector<Call> samples;
    std::vector<Call> changes;
    for (std::size_t i = 2; i < log.size(); ++i) {
        if (log[i].routine != Routine::DCD) {
            continue;
        }
        if (log[i - 1].routine == Routine::DELAYUS ||
            (log[i - 1].routine == Routine::TIMEINITUS && log[i - 2].routine == Routine::DELAYUS)) {
            samples.push_back(log[i]);
        } else if (i + 2 < log.size() && log[i + 1].routine == Routine::TIMEREADUS &&
                   log[i + 2].routine == Routine::DELAYUS && log[i + 2].value == 444) {
            changes.push_back(log[i]);
        }
    }
    const std::size_t first = firstDcdAtZero(log);
    ASSERT_LT(first, log.size());
    ASSERT_EQ(samples.size(), 3u + 2u * 12u);
    ASSERT_EQ(changes.size(), 12u);

    // The wait ends with the first burst.
    const std::int64_t fallNs = log[first].timeNs;
    EXPECT_EQ(fallNs, std::llround(kLeadingIdleUs * kNsPerUs));
    // Start pattern: 444 µs after the DCD and TIMEREAD that end the wait, then 888 µs after
    // each sample's DCD; the control bit 888 µs after the third sample's DCD, TIMEREAD and
    // the bit's TIMEINITUS.
    const std::int16_t startLevels[] = {0, 1, 0};
    std::int64_t expectedNs = fallNs + (444 + 2 * kCallUs) * kNsPerUs;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].timeNs, expectedNs) << "start sample " << i;
        EXPECT_EQ(samples[i].value, startLevels[i]) << "start sample " << i;
        expectedNs += (888 + kCallUs) * kNsPerUs;
    }
    expectedNs += 2 * kCallUs * kNsPerUs;

    const int bits[] = {1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0};  // 1, 00101, 001100
    for (std::size_t b = 0; b < 12; ++b) {
        const Call& firstHalf = samples[3 + 2 * b];
        const Call& secondHalf = samples[4 + 2 * b];
        const Call& change = changes[b];
        EXPECT_EQ(firstHalf.timeNs, expectedNs) << "first half of bit " << b;
        EXPECT_EQ(firstHalf.value, bits[b]) << "first half of bit " << b;
        // The change is found by the first poll after it; polls are 2 µs apart.
        const double midBitUs =
            kLeadingIdleUs + 2.0 * static_cast<double>(b + 2) * kNominalHalfBitUs;
        const std::int64_t midBitNs = std::llround(midBitUs * kNsPerUs);
        EXPECT_GE(change.timeNs, midBitNs) << "change of bit " << b;
        EXPECT_LT(change.timeNs, midBitNs + 2 * kCallUs * kNsPerUs) << "change of bit " << b;
        EXPECT_EQ(change.value, 1 - bits[b]) << "change of bit " << b;
        // 444 µs after the DCD and TIMEREADUS that end the wait.
        EXPECT_EQ(secondHalf.timeNs, change.timeNs + (444 + 2 * kCallUs) * kNsPerUs)
            << "second half of bit " << b;
        EXPECT_EQ(secondHalf.value, 1 - bits[b]) << "second half of bit " << b;
        // The next bit: 888 µs after the second-half DCD, then its TIMEINITUS.
        expectedNs = secondHalf.timeNs + (888 + 2 * kCallUs) * kNsPerUs;
    }
}

// --- The result line ----------------------------------------------------------------------

TEST(ResultLineTest, EachNumberAfterItsSignPosition) {
    struct Case {
        FrameResult result;
        const char* line;
    };
    const Case cases[] = {
        {{1, 5, 12}, "Ctr =  1 Adr =  5 DAT =  12"},
        {{0, 0, 0}, "Ctr =  0 Adr =  0 DAT =  0"},
        {{1, 31, 63}, "Ctr =  1 Adr =  31 DAT =  63"},
        {{-1, -1, 0}, "Ctr = -1 Adr = -1 DAT =  0"},
        {{-1, -16, -32}, "Ctr = -1 Adr = -16 DAT = -32"},
        {{-1, -1, -1}, "Ctr = -1 Adr = -1 DAT = -1"},
        {{0, 1000, -999}, "Ctr =  0 Adr =  1000 DAT = -999"},
        {{32767, -32768, 10}, "Ctr =  32767 Adr = -32768 DAT =  10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resultLine(c.result), c.line);
    }
}

}  // namespace
}  // namespace rc5
