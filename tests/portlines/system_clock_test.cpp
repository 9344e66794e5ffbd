// SPDX-License-Identifier: MIT
// The system clock: whole units with saturation, the two timers against the monotonic
// clock, and delays that never return early.
#include "portlines/system_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "support/clock.h"

namespace portlines {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kCoarse = SystemClock::kCoarseUnitNs;
constexpr std::int64_t kMicro = SystemClock::kMicrosecondNs;

TEST(ElapsedUnitsTest, CountsWholeUnitsAndSaturates) {
    struct Case {
        const char* name;
        std::int64_t startNs;
        std::int64_t nowNs;
        std::int64_t unitNs;
        std::int32_t units;
    };
    const Case cases[] = {
        {"no time", 5'000, 5'000, kMicro, 0},
        {"just below a microsecond", 5'000, 5'999, kMicro, 0},
        {"one microsecond", 5'000, 6'000, kMicro, 1},
        {"a quarter bit", 1'000'000, 1'444'999, kMicro, 444},
        {"the coarse unit is 10 ms", 0, 10'000'000, kCoarse, 1},
        {"just below one coarse unit", 0, 9'999'999, kCoarse, 0},
        {"five seconds are 500 coarse units", 123, 5'000'000'123, kCoarse, 500},
        {"just below 500 coarse units", 123, 5'000'000'122, kCoarse, 499},
        {"now before the start", 10'000, 9'000, kMicro, 0},
        {"negative times", -3'000, -1'000, kMicro, 2},
        {"the last microsecond in range", 0, kInt32Max * kMicro, kMicro, kInt32Max},
        {"just below the last microsecond", 0, kInt32Max * kMicro - 1, kMicro, kInt32Max - 1},
        {"one microsecond past the range", 0, (kInt32Max + std::int64_t{1}) * kMicro, kMicro,
         kInt32Max},
        {"far past the range", 0, kInt64Max, kMicro, kInt32Max},
        {"the widest span", kInt64Min, kInt64Max, kCoarse, kInt32Max},
        {"coarse units past the range", 0, (kInt32Max + std::int64_t{5}) * kCoarse, kCoarse,
         kInt32Max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedUnits(c.startNs, c.nowNs, c.unitNs), c.units) << c.name;
    }
}

using tarvik_test::monotonicNs;

TEST(SystemClockTest, DelayNeverReturnsEarly) {
    SystemClock clock;
    for (const std::int32_t us : {1, 2, 10, 100, 444, 888, 2'000}) {
        const std::int64_t beforeNs = monotonicNs();
        clock.DELAYUS(us);
        const std::int64_t afterNs = monotonicNs();
        EXPECT_GE(afterNs - beforeNs, us * kMicro) << us << " µs";
    }
}

// A delay of nothing or less returns at once: a negative count taken as a huge one would
// wait for minutes or more. The bound is generous, so that a busy machine cannot fail it.
TEST(SystemClockTest, DelayOfNothingOrLessReturns) {
    constexpr std::int64_t kBoundNs = 2'000'000'000;
    SystemClock clock;
    for (const std::int32_t us : {0, -1, -888, std::numeric_limits<std::int32_t>::min()}) {
        const std::int64_t beforeNs = monotonicNs();
        clock.DELAYUS(us);
        EXPECT_LT(monotonicNs() - beforeNs, kBoundNs) << "DELAYUS(" << us << ")";
    }
}

// A timer's reading lies between what the monotonic clock says about the shortest and the
// longest span that the reset and the reading can have been apart.
TEST(SystemClockTest, MicrosecondTimerCountsFromItsReset) {
    SystemClock clock;
    for (const std::int32_t us : {0, 1, 50, 444, 888, 3'000}) {
        const std::int64_t beforeResetNs = monotonicNs();
        clock.TIMEINITUS();
        const std::int64_t afterResetNs = monotonicNs();
        clock.DELAYUS(us);
        const std::int64_t beforeReadNs = monotonicNs();
        const std::int32_t reading = clock.TIMEREADUS();
        const std::int64_t afterReadNs = monotonicNs();
        EXPECT_GE(reading, us) << us << " µs";
        EXPECT_GE(reading, (beforeReadNs - afterResetNs) / kMicro) << us << " µs";
        EXPECT_LE(reading, (afterReadNs - beforeResetNs) / kMicro) << us << " µs";
    }
}

TEST(SystemClockTest, CoarseTimerCountsTenMillisecondUnitsFromItsReset) {
    SystemClock clock;
    constexpr std::int32_t kDelayUs = 25'000;  // two and a half units
    const std::int64_t beforeResetNs = monotonicNs();
    clock.TIMEINIT();
    const std::int64_t afterResetNs = monotonicNs();
    clock.DELAYUS(kDelayUs);
    const std::int64_t beforeReadNs = monotonicNs();
    const std::int32_t reading = clock.TIMEREAD();
    const std::int64_t afterReadNs = monotonicNs();
    EXPECT_GE(reading, 2);
    EXPECT_GE(reading, (beforeReadNs - afterResetNs) / 10'000'000);
    EXPECT_LE(reading, (afterReadNs - beforeResetNs) / 10'000'000);
}

TEST(SystemClockTest, TimersStartAtConstructionAndResetApart) {
    SystemClock clock;
    clock.DELAYUS(1'000);
    EXPECT_GE(clock.TIMEREADUS(), 1'000);  // running since construction

    clock.TIMEINIT();
    clock.DELAYUS(10'000);
    const std::int64_t beforeResetNs = monotonicNs();
    clock.TIMEINITUS();  // resets the fine timer only
    const std::int32_t fine = clock.TIMEREADUS();
    const std::int64_t afterReadNs = monotonicNs();
    EXPECT_GE(clock.TIMEREAD(), 1);
    EXPECT_LE(fine, (afterReadNs - beforeResetNs) / kMicro);

    clock.DELAYUS(1'000);
    clock.TIMEINIT();  // resets the coarse timer only
    EXPECT_GE(clock.TIMEREADUS(), 1'000);
}

}  // namespace
}  // namespace portlines
