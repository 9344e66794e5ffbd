// SPDX-License-Identifier: MIT
// The levels-over-time data: segments with half-open edges, merging, and rounding to
// nanoseconds.
#include "portlines/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace portlines {
namespace {

// Builds timelines by chained add calls and checks the level at chosen times, the stored segments
// and the end time. Durations are given in microseconds and appended at the current end, while
// everything read back is in nanoseconds. A segment includes its start but not its end, and
// outside all segments the level is 1.
TEST(TimelineTest, LevelAtFollowsSegmentsWithHalfOpenEdges) {
    Timeline line;
    line.add(0, 10.0).add(1, 5.0).add(0, 2.5);  // 0 for [0,10000), 1 to 15000, 0 to 17500

    struct Case {
        const char* name;
        std::int64_t timeNs;
        std::int16_t level;
    };
    const Case cases[] = {
        {"before time 0 the line is idle", -1, 1},
        {"first segment starts at 0", 0, 0},
        {"last nanosecond of the first segment", 9'999, 0},
        {"a segment's end belongs to the next", 10'000, 1},
        {"inside the second segment", 12'000, 1},
        {"last nanosecond of the second segment", 14'999, 1},
        {"start of the third segment", 15'000, 0},
        {"last nanosecond of the timeline", 17'499, 0},
        {"the timeline's end is idle", 17'500, 1},
        {"long after the end is idle", 1'000'000'000'000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line.levelAt(c.timeNs), c.level) << c.name;
    }
    EXPECT_EQ(line.endNs(), 17'500);
}

// Without segments the end is 0, so time 0 already lies past it and reads as idle.
TEST(TimelineTest, EmptyTimelineIsIdle) {
    const Timeline line;
    EXPECT_EQ(line.levelAt(0), 1);
    EXPECT_EQ(line.levelAt(5'000), 1);
    EXPECT_EQ(line.endNs(), 0);
}

// Only neighbours merge: 3 + 2 µs of level 1 end at 5000 ns and 1 + 4 µs of level 0 at 10000 ns.
// The last level 1 stays separate from the first.
TEST(TimelineTest, SameLevelMergesWithThePreviousSegment) {
    Timeline line;
    line.add(1, 3.0).add(1, 2.0).add(0, 1.0).add(0, 4.0).add(1, 1.0);
    const std::vector<Timeline::Segment>& s = line.segments();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].level, 1);
    EXPECT_EQ(s[0].startNs, 0);
    EXPECT_EQ(s[0].endNs, 5'000);
    EXPECT_EQ(s[1].level, 0);
    EXPECT_EQ(s[1].startNs, 5'000);
    EXPECT_EQ(s[1].endNs, 10'000);
    EXPECT_EQ(s[2].level, 1);
    EXPECT_EQ(s[2].startNs, 10'000);
    EXPECT_EQ(s[2].endNs, 11'000);
}

// The ignored level 1 entries leave no gap or boundary, so both level 0 durations touch and merge:
// 1 + 888889 = 888890 ns.
TEST(TimelineTest, DurationsRoundToNanosecondsAndEmptyOnesAreIgnored) {
    Timeline line;
    line.add(0, 0.0014)    // rounds to 1 ns
        .add(1, 0.0004)    // rounds to 0 ns: ignored
        .add(1, -5.0)      // negative: ignored
        .add(0, 888.8886)  // 888889 ns, merges with the first
        .add(1, 0.0);
    ASSERT_EQ(line.segments().size(), 1u);
    EXPECT_EQ(line.segments()[0].level, 0);
    EXPECT_EQ(line.endNs(), 888'890);
}

}  // namespace
}  // namespace portlines
