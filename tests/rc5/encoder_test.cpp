// SPDX-License-Identifier: MIT
// The RC-5 encoder: the levels of known frames, their place on the timeline, burst
// widening and jitter.
#include "rc5/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace rc5 {
namespace {

using portlines::Timeline;

// Timings go into the encoder in microseconds, while Timeline segments hold integer nanoseconds,
// so expected values are scaled up by this and compared exactly.
constexpr std::int64_t kNsPerUs = 1'000;
constexpr double kRoundHalfBitUs = 1'000.0;  // round numbers for hand-written timelines

// Sets only the half-bit. The exact edges expected below also rely on the other EncoderTiming
// defaults adding neither widening nor jitter.
EncoderTiming roundTiming() {
    EncoderTiming timing;
    timing.halfBitUs = kRoundHalfBitUs;
    return timing;
}

struct Expected {
    std::int16_t level;
    std::int64_t startUs;
    std::int64_t endUs;
};

// The size check comes first because the loop indexes both vectors. A failed ASSERT returns from
// this helper only, so the calling test carries on.
void expectSegments(const Timeline& line, const std::vector<Expected>& expected) {
    const std::vector<Timeline::Segment>& s = line.segments();
    ASSERT_EQ(s.size(), expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].level, expected[i].level) << "segment " << i;
        EXPECT_EQ(s[i].startNs, expected[i].startUs * kNsPerUs) << "segment " << i;
        EXPECT_EQ(s[i].endNs, expected[i].endUs * kNsPerUs) << "segment " << i;
    }
}

TEST(EncoderTest, LevelsAndDurationsOfAKnownFrame) {
    // 1 5 12: start bits 1 1, toggle 1, address 00101, command 001100. The line starts
    // with the second half of start bit 1; the last quiet half runs into the tail idle.
    const Timeline line = encodeFrame({1, 5, 12}, roundTiming());
    Timeline withTail;
    appendFrame(withTail, {1, 5, 12}, roundTiming(), 5'000.0);
    // Neighbouring halves of equal level form one segment. Toggle 1 is quiet then burst (3'000 to
    // 5'000) and the first address bit 0 is burst then quiet (5'000 to 7'000), so their bursts
    // join as 4'000 to 6'000.
    const std::vector<Expected> expected = {
        {0, 0, 1'000},       {1, 1'000, 2'000},   {0, 2'000, 3'000},   {1, 3'000, 4'000},
        {0, 4'000, 6'000},   {1, 6'000, 7'000},   {0, 7'000, 8'000},   {1, 8'000, 10'000},
        {0, 10'000, 12'000}, {1, 12'000, 14'000}, {0, 14'000, 16'000}, {1, 16'000, 17'000},
        {0, 17'000, 18'000}, {1, 18'000, 20'000}, {0, 20'000, 21'000}, {1, 21'000, 22'000},
        {0, 22'000, 24'000}, {1, 24'000, 25'000}, {0, 25'000, 26'000}, {1, 26'000, 27'000},
    };
    expectSegments(line, expected);
    std::vector<Expected> expectedWithTail = expected;
    // The frame ends quiet, so the tail adds no segment and only lengthens the last one: 27'000 +
    // 5'000 = 32'000.
    expectedWithTail.back().endUs = 32'000;
    expectSegments(withTail, expectedWithTail);
}

TEST(EncoderTest, HalvesOfFramesMostSignificantBitFirst) {
    // Each half's level as seen by the receiver ('0' a burst, '1' quiet), bit by bit:
    // the second half of start bit 1, start bit 2, toggle, address, command.
    struct Case {
        Frame frame;
        const char* halves;
    };
    // A 1 reads "10" and a 0 reads "01". The last row exposes a reversed bit order: address 16
    // sets only its first bit sent and command 1 only its last.
    const Case cases[] = {
        {{0, 0, 0}, "0 10 01 01 01 01 01 01 01 01 01 01 01 01"},
        {{1, 31, 63}, "0 10 10 10 10 10 10 10 10 10 10 10 10 10"},
        {{0, 21, 42}, "0 10 01 10 01 10 01 10 10 01 10 01 10 01"},
        {{1, 10, 21}, "0 10 10 01 10 01 10 01 01 10 01 10 01 10"},
        {{0, 16, 1}, "0 10 01 10 01 01 01 01 01 01 01 01 01 10"},
    };
    for (const Case& c : cases) {
        const Timeline line = encodeFrame(c.frame, roundTiming());
        std::int64_t half = 0;
        for (const char* p = c.halves; *p != '\0'; ++p) {
            if (*p == ' ') {
                continue;
            }
            const std::int16_t level = *p == '1' ? 1 : 0;
            const std::int64_t startNs = half * 1'000 * kNsPerUs;
            const std::int64_t endNs = startNs + 1'000 * kNsPerUs;
            // A segment includes its start and excludes its end, so probing the first and last
            // nanosecond of a half pins both of its boundaries exactly.
            EXPECT_EQ(line.levelAt(startNs), level) << c.halves << ", half " << half;
            EXPECT_EQ(line.levelAt(endNs - 1), level) << c.halves << ", half " << half;
            ++half;
        }
        // Guards the table itself against a missing or extra character: one half of start bit 1
        // plus 13 bits of two halves each.
        EXPECT_EQ(half, 27) << c.halves;
        // Past its end the line must read idle, even for 1 31 63, whose last half is a burst.
        EXPECT_EQ(line.levelAt(27'000 * kNsPerUs), 1) << c.halves;
    }
}

TEST(EncoderTest, FramesFollowOneAnotherAfterTheirTailIdle) {
    Timeline line;
    // A non-empty line shows that a frame is placed at the line's current end and not at time
    // zero.
    line.add(1, 500.0);
    appendFrame(line, {1, 5, 12}, roundTiming(), 2'000.0);
    EXPECT_EQ(line.endNs(), (500 + 27'000 + 2'000) * kNsPerUs);
    appendFrame(line, {0, 0, 0}, roundTiming(), 2'000.0);
    EXPECT_EQ(line.endNs(), (500 + 2 * 29'000) * kNsPerUs);

    struct Case {
        const char* name;
        std::int64_t timeNs;
        std::int16_t level;
    };
    // Probes sit on either side of the edges. The second frame starts at 500 + 27'000 + 2'000 =
    // 29'500 us, and its first burst lasts until 30'500.
    const Case cases[] = {
        {"idle before the first frame", 500 * kNsPerUs - 1, 1},
        {"first frame's first burst", 500 * kNsPerUs, 0},
        {"tail idle of the first frame", 29'500 * kNsPerUs - 1, 1},
        {"second frame's first burst", 29'500 * kNsPerUs, 0},
        {"second frame's first burst, last ns", 30'500 * kNsPerUs - 1, 0},
        {"second frame's start bit 2, quiet half", 30'500 * kNsPerUs, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line.levelAt(c.timeNs), c.level) << c.name;
    }

    // The third argument puts idle time ahead of the frame, so the first burst begins at 3'000 us
    // and the end moves from 27'000 to 30'000.
    const Timeline led = encodeFrame({1, 5, 12}, roundTiming(), 3'000.0);
    ASSERT_FALSE(led.segments().empty());
    EXPECT_EQ(led.segments()[0].level, 1);
    EXPECT_EQ(led.segments()[0].endNs, 3'000 * kNsPerUs);
    EXPECT_EQ(led.levelAt(3'000 * kNsPerUs), 0);
    EXPECT_EQ(led.endNs(), 30'000 * kNsPerUs);
}

TEST(EncoderTest, WideningMovesEveryBurstsEnd) {
    // 1 5 13 ends in a burst, which widens into the tail idle; the tail keeps its end.
    const Frame frame{1, 5, 13};
    const double tailUs = 3'000.0;
    const Timeline nominal = [&] {
        Timeline line;
        appendFrame(line, frame, roundTiming(), tailUs);
        return line;
    }();
    // A negative widening shortens the bursts, and the same expectations must hold with the
    // shift's sign reversed.
    for (const double wideningUs : {60.0, -60.0}) {
        EncoderTiming timing = roundTiming();
        timing.burstWideningUs = wideningUs;
        Timeline widened;
        appendFrame(widened, frame, timing, tailUs);

        const auto shiftNs = static_cast<std::int64_t>(wideningUs) * kNsPerUs;
        const std::vector<Timeline::Segment>& n = nominal.segments();
        const std::vector<Timeline::Segment>& w = widened.segments();
        ASSERT_EQ(w.size(), n.size()) << wideningUs;
        for (std::size_t i = 0; i < n.size(); ++i) {
            const bool burst = n[i].level == 0;
            EXPECT_EQ(w[i].level, n[i].level) << wideningUs << ", segment " << i;
            // A burst keeps its start and moves its end, and the quiet segment after it starts at
            // that moved end. With +60 the first burst runs 0 to 1'060 us and the quiet that
            // follows 1'060 to 2'000.
            EXPECT_EQ(w[i].startNs, burst ? n[i].startNs : n[i].startNs + shiftNs)
                << wideningUs << ", segment " << i;
            EXPECT_EQ(w[i].endNs, burst ? n[i].endNs + shiftNs : n[i].endNs)
                << wideningUs << ", segment " << i;
        }
        // The tail absorbs the shift: with +60 the last burst ends at 27'060 and the idle after it
        // shrinks to 2'940, so a following frame would not drift.
        EXPECT_EQ(widened.endNs(), (27'000 + 3'000) * kNsPerUs) << wideningUs;
    }

    // Without a tail, the widened last burst still lasts its full width.
    EncoderTiming timing = roundTiming();
    timing.burstWideningUs = 60.0;
    EXPECT_EQ(encodeFrame(frame, timing).endNs(), 27'060 * kNsPerUs);
}

TEST(EncoderTest, JitterStaysWithinItsBoundsAndRepeatsForASeed) {
    // 1 21 43 ends in a burst: its end is an edge too. The tail idle keeps its end, so
    // that a following frame keeps its place.
    const Frame frame{1, 21, 43};
    const double tailUs = 1'000.0;
    auto encoded = [&](double jitterUs, std::uint32_t seed) {
        EncoderTiming timing = roundTiming();
        timing.jitterUs = jitterUs;
        timing.seed = seed;
        Timeline line;
        appendFrame(line, frame, timing, tailUs);
        return line;
    };
    const double jitterUs = 30.0;
    const auto jitterNs = static_cast<std::int64_t>(jitterUs) * kNsPerUs;
    auto jittered = [&](std::uint32_t seed) { return encoded(jitterUs, seed); };
    // Zero jitter gives the reference edges that the jittered ones are measured against.
    const Timeline nominal = encoded(0.0, 1);
    const Timeline a = jittered(7);
    const std::vector<Timeline::Segment>& n = nominal.segments();
    const std::vector<Timeline::Segment>& s = a.segments();
    // Equal counts let segments be paired by index. Two neighbouring edges can close in by at most
    // 60 us of a 1'000 us half, so no segment vanishes.
    ASSERT_EQ(s.size(), n.size());
    EXPECT_EQ(s.front().startNs, 0);  // the first burst marks the frame's place
    EXPECT_EQ(s.back().endNs, n.back().endNs);
    std::int64_t largestMoveNs = 0;
    // Stops before the last segment, whose end is the tail's fixed end checked above. Each earlier
    // end is also the next segment's start, so comparing ends covers every inner edge.
    for (std::size_t i = 0; i + 1 < n.size(); ++i) {
        EXPECT_EQ(s[i].level, n[i].level) << "segment " << i;
        const std::int64_t moveNs = std::llabs(s[i].endNs - n[i].endNs);
        EXPECT_LE(moveNs, jitterNs) << "edge " << i;
        largestMoveNs = std::max(largestMoveNs, moveNs);
    }
    // The upper bound alone would pass if jitter were ignored, so at least one edge must move by
    // more than 15 us. This depends on what seed 7 draws.
    EXPECT_GT(largestMoveNs, jitterNs / 2);

    auto edges = [](const Timeline& line) {
        std::vector<std::int64_t> out;
        for (const Timeline::Segment& segment : line.segments()) {
            out.push_back(segment.endNs);
        }
        return out;
    };
    // Encodes afresh with the same seed, so the result may depend only on the arguments and not on
    // state left over from an earlier call.
    EXPECT_EQ(edges(jittered(7)), edges(a));
    EXPECT_NE(edges(jittered(8)), edges(a));
}

}  // namespace
}  // namespace rc5
