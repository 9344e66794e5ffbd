// SPDX-License-Identifier: MIT
// The time axis: the tick step at each zoom, the labels' units and decimals, and lengths.
#include "scope/time_axis.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace scope {
namespace {

struct StepCase {
    std::string name;
    double nsPerPixel;
    std::int64_t stepNs;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class TickStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(TickStepTest, IsOneTwoOrFiveTimesAPowerOfTen) {
    EXPECT_EQ(tickStepNs(GetParam().nsPerPixel, 100), GetParam().stepNs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickStepTest,
                         ::testing::Values(StepCase{"OneNanosecondAPixel", 1, 100},
                                           StepCase{"JustOverAPowerOfTen", 1.01, 200},
                                           StepCase{"ThreeMicrosecondsAPixel", 3'000, 500'000},
                                           StepCase{"TenMillisecondsAPixel", 1e7, 1'000'000'000},
                                           StepCase{"OneHourAPixel", 3.6e12, 500'000'000'000'000}),
                         [](const ::testing::TestParamInfo<StepCase>& p) { return p.param.name; });

struct TextCase {
    std::string name;
    std::int64_t ns;
    std::int64_t stepNs;
    std::string text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class FormatTimeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatTimeTest, UsesTheStepsUnitAndDecimals) {
    EXPECT_EQ(formatTime(GetParam().ns, GetParam().stepNs), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTimeTest,
    ::testing::Values(
        TextCase{"Nanoseconds", 300, 100, "300 ns"},
        TextCase{"Microseconds", 250'000, 50'000, "250 \xC2\xB5s"},
        TextCase{"HalfMilliseconds", 1'500'000, 500'000, "1.5 ms"},
        TextCase{"QuarterMilliseconds", 1'250'000, 250'000, "1.25 ms"},
        TextCase{"WholeSeconds", 12'000'000'000, 2'000'000'000, "12 s"},
        TextCase{"AnHourInWholeSeconds", 3'600'000'000'000, 500'000'000'000, "1 h 00 min 00 s"},
        // Never "14223490 ms": a long capture reads in hours and minutes.
        TextCase{"HoursInMilliseconds", 14'223'490'000'000, 1'000'000, "3 h 57 min 03.490 s"},
        TextCase{"MinutesInTenths", 125'460'000'000, 100'000'000, "2 min 05.5 s"},
        TextCase{"RoundedUpToTheNextMinute", 179'999'600'000, 1'000'000, "3 min 00.000 s"},
        TextCase{"WholeMinutes", 7'500'000'000'000, 300'000'000'000, "2 h 05 min"},
        TextCase{"MinutesBeforeTheStart", -90'000'000'000, 1'000'000'000, "-1 min 30 s"},
        TextCase{"TenthsOfASecond", 200'000'000, 100'000'000, "200 ms"}),
    [](const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; });

class FormatLengthTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatLengthTest, ShowsThreeSignificantDigits) {
    EXPECT_EQ(formatLength(GetParam().ns), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatLengthTest,
                         ::testing::Values(TextCase{"HalfBit", 888'889, 0, "889 \xC2\xB5s"},
                                           TextCase{"Bit", 1'777'778, 0, "1.78 ms"},
                                           TextCase{"RepeatPeriod", 113'778'000, 0, "114 ms"},
                                           TextCase{"Burst", 41'100, 0, "41.1 \xC2\xB5s"},
                                           TextCase{"Nanoseconds", 7, 0, "7 ns"},
                                           TextCase{"Negative", -1'500'000, 0, "-1.50 ms"},
                                           TextCase{"Zero", 0, 0, "0 ns"}),
                         [](const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; });

TEST(TicksTest, LabelTheVisibleStretchAndStayApart) {
    const Viewport view(1'000'000, 10'000, 1'000);  // 1 ms to 11 ms
    const std::vector<Tick> t = ticks(view, 80);
    ASSERT_EQ(t.size(), 10U);
    EXPECT_EQ(t.front().label, "1 ms");
    EXPECT_EQ(t.back().label, "10 ms");
    EXPECT_DOUBLE_EQ(t[1].x, 100.0);
}

TEST(TicksTest, AtOneHourAPixelThereAreFewTicks) {
    const Viewport view(0, 3.6e12, 1'920);
    EXPECT_LE(ticks(view, 80).size(), 1'920U / 80U + 1U);
}

}  // namespace
}  // namespace scope
