// SPDX-License-Identifier: MIT
// The level-change recorder on the simulated line: what it writes, when it stops and the
// port calls it makes, all on the virtual clock.
#include "trace/recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portlines/sim_port.h"
#include "rc5/encoder.h"
#include "support/level_sources.h"
#include "trace/trace_text.h"

namespace trace {
namespace {

using portlines::Call;
using portlines::LevelSource;
using portlines::Routine;
using portlines::SimPort;
using portlines::Timeline;

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerS = 1'000'000'000;
constexpr std::int16_t kIdle = portlines::kIdleLevel;
constexpr std::int16_t kBurst = portlines::kBurstLevel;

using tarvik_test::ConstantLine;
using tarvik_test::TogglingLine;

// The lines of a trace; text not in the trace's form fails the test.
std::vector<TraceLine> parseTrace(const std::string& text) {
    const std::optional<std::vector<TraceLine>> lines = readTrace(text);
    if (!lines) {
        ADD_FAILURE() << "not a trace text: " << text.substr(0, 80);
        return {};
    }
    return *lines;
}

// One recording on the port, with LastLevel set beforehand to a value it must not keep.
struct Recording {
    std::string text;
    std::int16_t lastLevel;
};

Recording record(SimPort& port, std::int16_t lastLevelBefore) {
    Recording result{"", lastLevelBefore};
    result.text = DetAusw(port, result.lastLevel);
    return result;
}

// --- A quiet line --------------------------------------------------------------------

TEST(RecorderTest, QuietLineGivesEmptyTraceAfterTheQuietLimit) {
    // 1 µs per call: REALTIME at 0, TIMEINITUS at 1 (the reset), DCD at 2, then TIMEREADUS at
    // odd microseconds. It first reads 2000000 at 2000001 µs, which ends the recording one
    // call later; LastLevel is the level read at 2 µs.
    constexpr std::int64_t kEndNs = 2'000'002 * kNsPerUs;
    struct Case {
        const char* name;
        std::int16_t level;
        std::int16_t lastLevelBefore;
    };
    const Case cases[] = {
        {"idle line", kIdle, kBurst},
        {"line stuck at 0", kBurst, kIdle},
    };
    for (const Case& c : cases) {
        const ConstantLine line(c.level);
        SimPort port(line);
        port.setLogging(false);
        const Recording r = record(port, c.lastLevelBefore);
        EXPECT_EQ(r.text, "") << c.name;
        EXPECT_EQ(r.lastLevel, c.level) << c.name;
        EXPECT_EQ(port.nowNs(), kEndNs) << c.name;
        EXPECT_TRUE(port.realTime()) << c.name;
    }
}

// --- Exact text on the call-cost model -----------------------------------------------

TEST(RecorderTest, PauseAndBurstGiveExactDurations) {
    // The durations follow from the call sequence: after the reset, TIMEREADUS and DCD take
    // turns, each costing one call; a change is seen by the first DCD at or after the edge,
    // read by the TIMEREADUS after it, and the timer is reset two calls later.
    struct Case {
        const char* name;
        std::int64_t callCostNs;
        std::int16_t firstLevel;
        double firstUs;
        std::int16_t secondLevel;
        double secondUs;
        const char* text;
        std::int64_t endUs;  // two quiet seconds after the last reset
    };
    const Case cases[] = {
        // Reset at 1; DCD at even µs sees the burst at 500000, read at 500001 -> 500000.
        // Reset at 500003; DCD at odd µs sees the end at 500889, read at 500890 -> 887.
        // Reset at 500892; TIMEREADUS reads 2000001 at 2500893.
        {"pause then burst, 1 us per call", 1'000, kIdle, 500'000, kBurst, 889,
         "1=500000\r\n0=887\r\n", 2'500'894},
        // Reset at 3; DCD at multiples of 6 sees the burst at 500004, read at 500007 ->
        // 500004. Reset at 500013; DCD at 500019 + 6k sees the end at 500889, read at 500892
        // -> 879. Reset at 500898; TIMEREADUS reads 2000001 at 2500899.
        {"pause then burst, 3 us per call", 3'000, kIdle, 500'000, kBurst, 889,
         "1=500004\r\n0=879\r\n", 2'500'902},
        // Seven digits, then a single digit: no blanks, no sign position, no leading zeros.
        // Burst seen at 1234568, read at 1234569; reset at 1234571; end seen at 1234579 and
        // read at 1234580 -> 9; reset at 1234582.
        {"plain decimal digits", 1'000, kIdle, 1'234'568, kBurst, 10, "1=1234568\r\n0=9\r\n",
         3'234'584},
        // Levels that no port library gives are written as the idle level, so that the
        // text stays one that the trace's reader takes. Change seen at 1000, read at 1001 ->
        // 1000; reset at 1003; next seen at 2001, read at 2002 -> 999; reset at 2004.
        {"levels beyond 0 and 1", 1'000, -32'768, 1'000, 32'767, 1'000, "1=1000\r\n1=999\r\n",
         2'002'006},
    };
    for (const Case& c : cases) {
        Timeline line;
        line.add(c.firstLevel, c.firstUs).add(c.secondLevel, c.secondUs);
        SimPort port(std::move(line));
        port.setCallCostNs(c.callCostNs);
        port.setLogging(false);
        const Recording r = record(port, kBurst);
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.lastLevel, kIdle) << c.name;
        EXPECT_EQ(port.nowNs(), c.endUs * kNsPerUs) << c.name;
    }
}

TEST(RecorderTest, FirstStepsAndChangeFollowTheCallOrder) {
    Timeline line;
    line.add(kIdle, 10).add(kBurst, 10);
    SimPort port(std::move(line));
    const Recording r = record(port, kBurst);

    // 1 µs per call: the burst from 10 to 20 µs is seen by the DCD at 10 and its end by the
    // DCD at 21; each is followed by TIMEREADUS, DCD and the reset.
    struct Step {
        Routine routine;
        std::int32_t value;
    };
    const Step steps[] = {
        {Routine::REALTIME, -1},  {Routine::TIMEINITUS, 0}, {Routine::DCD, 1},
        {Routine::TIMEREADUS, 2}, {Routine::DCD, 1},        {Routine::TIMEREADUS, 4},
        {Routine::DCD, 1},        {Routine::TIMEREADUS, 6}, {Routine::DCD, 1},
        {Routine::TIMEREADUS, 8}, {Routine::DCD, 0},        {Routine::TIMEREADUS, 10},
        {Routine::DCD, 0},        {Routine::TIMEINITUS, 0}, {Routine::TIMEREADUS, 1},
        {Routine::DCD, 0},        {Routine::TIMEREADUS, 3}, {Routine::DCD, 0},
        {Routine::TIMEREADUS, 5}, {Routine::DCD, 0},        {Routine::TIMEREADUS, 7},
        {Routine::DCD, 1},        {Routine::TIMEREADUS, 9}, {Routine::DCD, 1},
        {Routine::TIMEINITUS, 0}, {Routine::TIMEREADUS, 1}, {Routine::DCD, 1},
    };
    const std::vector<Call>& log = port.log();
    ASSERT_GE(log.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(routineName(log[i].routine), std::string(routineName(steps[i].routine)))
            << "call " << i;
        EXPECT_EQ(log[i].value, steps[i].value) << "call " << i;
    }
    EXPECT_EQ(r.text, "1=10\r\n0=9\r\n");

    // The rest only polls until the quiet limit, and real-time mode is never switched off.
    for (std::size_t i = std::size(steps); i < log.size(); ++i) {
        ASSERT_TRUE(log[i].routine == Routine::TIMEREADUS || log[i].routine == Routine::DCD)
            << "call " << i << " is " << routineName(log[i].routine);
    }
    // The first reading at the quiet limit ends it; the one before was still below.
    ASSERT_GE(log.size(), std::size(steps) + 2);
    EXPECT_EQ(log.back().routine, Routine::TIMEREADUS);
    EXPECT_GE(log.back().value, kQuietLimitUs);
    EXPECT_LT(log[log.size() - 3].value, kQuietLimitUs);
    EXPECT_TRUE(port.realTime());
}

// --- RC-5 frames ----------------------------------------------------------------------

// A change is seen up to two calls after its edge and the timer is reset two calls after
// that, so each end of a duration is off by less than two calls, the reading drops one
// call and the timer counts whole microseconds: less than three calls and 1 µs in all.
std::int64_t durationToleranceNs(std::int64_t callCostNs) {
    return 3 * callCostNs + kNsPerUs;
}

// The lines the encoder's timeline should give: one per level, except the idle at the end
// that never changes.
std::vector<Timeline::Segment> levelsWithChange(const Timeline& line) {
    std::vector<Timeline::Segment> levels = line.segments();
    if (!levels.empty() && levels.back().level == kIdle) {
        levels.pop_back();
    }
    return levels;
}

void expectTraceOf(const Timeline& line, const std::vector<TraceLine>& trace,
                   std::int64_t callCostNs, const char* name) {
    const std::vector<Timeline::Segment> levels = levelsWithChange(line);
    ASSERT_EQ(trace.size(), levels.size()) << name;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::int64_t expectedNs = levels[i].endNs - levels[i].startNs;
        const std::int64_t measuredNs = trace[i].durationUs * kNsPerUs;
        EXPECT_EQ(trace[i].level, levels[i].level) << name << ", line " << i;
        EXPECT_LT(std::llabs(measuredNs - expectedNs), durationToleranceNs(callCostNs))
            << name << ", line " << i << ": " << trace[i].durationUs << " us";
    }
}

TEST(RecorderTest, EncodedFrameGivesOneLinePerLevel) {
    constexpr double kLeadingIdleUs = 300'000;
    struct Case {
        const char* name;
        rc5::Frame frame;
        rc5::EncoderTiming timing;
        std::int64_t callCostNs;
    };
    rc5::EncoderTiming widened;
    widened.burstWideningUs = 120;
    widened.jitterUs = 30;
    widened.seed = 7;
    rc5::EncoderTiming slow;
    slow.halfBitUs = 950;
    const Case cases[] = {
        {"nominal frame ending in a burst", {1, 5, 35}, {}, 1'000},
        {"widened, jittered bursts, frame ending idle", {0, 20, 12}, widened, 1'000},
        {"longer half bits, slower calls", {1, 31, 63}, slow, 4'000},
    };
    for (const Case& c : cases) {
        const Timeline line = rc5::encodeFrame(c.frame, c.timing, kLeadingIdleUs);
        SimPort port(line);
        port.setCallCostNs(c.callCostNs);
        port.setLogging(false);
        const Recording r = record(port, kBurst);
        expectTraceOf(line, parseTrace(r.text), c.callCostNs, c.name);
        EXPECT_EQ(r.lastLevel, kIdle) << c.name;
    }
}

TEST(RecorderTest, HeldKeyKeepsRecordingUntilTwoQuietSeconds) {
    // Frames repeat every 128 half bits for five seconds; the gaps between them are far
    // shorter than the quiet limit.
    constexpr double kHalfBitUs = rc5::kNominalHalfBitUs;
    constexpr double kFrameHalves = rc5::kReceivedHalves;
    constexpr double kRepeatHalves = rc5::kRepeatHalves;
    constexpr double kHoldUs = 5'000'000;
    constexpr double kLeadingIdleUs = 100'000;
    constexpr std::int64_t kCallCostNs = 1'000;
    const rc5::Frame frame{1, 0, 16};

    Timeline line;
    line.add(kIdle, kLeadingIdleUs);
    int frames = 0;
    for (double startUs = 0; startUs < kHoldUs; startUs += kRepeatHalves * kHalfBitUs) {
        rc5::appendFrame(line, frame, {}, (kRepeatHalves - kFrameHalves) * kHalfBitUs);
        ++frames;
    }
    ASSERT_GT(frames, 40);
    SimPort port(line);
    port.setLogging(false);
    const Recording r = record(port, kBurst);

    expectTraceOf(line, parseTrace(r.text), kCallCostNs, "held key");
    EXPECT_EQ(r.lastLevel, kIdle);
    // The last change is the start of the idle at the end; the timer is reset a few calls
    // later and the recording ends when it reaches the quiet limit.
    const std::int64_t lastChangeNs = line.segments().back().startNs;
    const std::int64_t quietNs = kQuietLimitUs * kNsPerUs;
    EXPECT_GE(port.nowNs(), lastChangeNs + quietNs);
    EXPECT_LT(port.nowNs(), lastChangeNs + quietNs + 8 * kCallCostNs);
}

// --- A line that never rests ----------------------------------------------------------

TEST(RecorderTest, NeverRestingLineEndsAfterTheTotalLimit) {
    // Changes every 1.3 s: the 46th is at 59.8 s, the 47th at 61.1 s. Slow calls keep the
    // minute of polling short.
    constexpr std::int64_t kPeriodNs = 1'300'000'000;
    constexpr std::int64_t kCallCostNs = 500'000;
    constexpr std::int64_t kChangesInTheMinute = 46;
    const TogglingLine line(kPeriodNs);
    SimPort port(line);
    port.setCallCostNs(kCallCostNs);
    port.setLogging(false);
    const Recording r = record(port, kBurst);

    const std::vector<TraceLine> trace = parseTrace(r.text);
    ASSERT_EQ(trace.size(), static_cast<std::size_t>(kChangesInTheMinute));
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].level, i % 2 == 0 ? kIdle : kBurst) << "line " << i;
        EXPECT_LT(std::llabs(trace[i].durationUs * kNsPerUs - kPeriodNs),
                  durationToleranceNs(kCallCostNs))
            << "line " << i;
    }
    EXPECT_EQ(r.lastLevel, kIdle);
    // The durations leave out the two calls between each reading and the next reset, so
    // the recording ends that much after the total limit, give or take a few calls, and
    // well before the next change.
    const std::int64_t totalNs = kTotalLimitUs * kNsPerUs;
    const std::int64_t uncountedNs = (2 * kChangesInTheMinute + 4) * kCallCostNs;
    EXPECT_GE(port.nowNs(), totalNs);
    EXPECT_LT(port.nowNs(), totalNs + uncountedNs);
    EXPECT_TRUE(port.realTime());
}

TEST(RecorderTest, NeverRestingLineEndsAfterTheLastLineThatFits) {
    // Changes every 300 µs: the line limit is reached at 30 s, long before the total limit
    // (which alone would let about twice as many lines through).
    constexpr std::int64_t kPeriodNs = 300'000;
    constexpr std::int64_t kCallCostNs = 20'000;
    const TogglingLine line(kPeriodNs);
    SimPort port(line);
    port.setCallCostNs(kCallCostNs);
    port.setLogging(false);
    const Recording r = record(port, kBurst);

    const std::vector<TraceLine> trace = parseTrace(r.text);
    ASSERT_EQ(trace.size(), static_cast<std::size_t>(kMaxLines));
    for (std::size_t i = 0; i < trace.size(); ++i) {
        ASSERT_EQ(trace[i].level, i % 2 == 0 ? kIdle : kBurst) << "line " << i;
        ASSERT_LT(std::llabs(trace[i].durationUs * kNsPerUs - kPeriodNs),
                  durationToleranceNs(kCallCostNs))
            << "line " << i;
    }
    // Every line parsed ends in CR LF, so the text ends with the last line that fits; the
    // recording stopped at once after it, before the line changed again.
    EXPECT_EQ(r.lastLevel, kIdle);
    EXPECT_LT(port.nowNs(), (static_cast<std::int64_t>(kMaxLines) + 1) * kPeriodNs);
    EXPECT_TRUE(port.realTime());
}

TEST(RecordForTest, PollsLikeTheTraceForTheTimeAskedFor) {
    // A burst of exactly 1000 µs after 2000 µs, polled every two calls of 1 µs.
    SimPort port(Timeline().add(kIdle, 2'000.0).add(kBurst, 1'000.0));
    const std::vector<TraceLine> levels = recordFor(port, 10'000, 100);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].level, kIdle);
    EXPECT_EQ(levels[1].level, kBurst);
    EXPECT_NEAR(levels[0].durationUs, 2'000, 3);
    EXPECT_NEAR(levels[1].durationUs, 1'000, 3);
    // It polls TIMEREADUS and DCD back to back and ends after the time asked for.
    const std::vector<Call>& log = port.log();
    EXPECT_GE(port.nowNs(), 10'000'000);
    EXPECT_LT(port.nowNs(), 10'010'000);
    int readsAfterTimer = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        readsAfterTimer +=
            log[i - 1].routine == Routine::TIMEREADUS && log[i].routine == Routine::DCD ? 1 : 0;
    }
    EXPECT_GT(readsAfterTimer, 4'000);
    for (const Call& call : log) {
        EXPECT_NE(call.routine, Routine::REALTIME);
    }
}

TEST(RecordForTest, StopsAtTheMostLevelsAskedFor) {
    Timeline line;
    for (int i = 0; i < 10; ++i) {
        line.add(kIdle, 100.0).add(kBurst, 100.0);
    }
    SimPort port(line);
    port.setLogging(false);
    const std::vector<TraceLine> levels = recordFor(port, 1'000'000, 3);
    EXPECT_EQ(levels.size(), 3u);
    EXPECT_LT(port.nowNs(), 1'000'000);  // long before the time asked for
}

}  // namespace
}  // namespace trace
