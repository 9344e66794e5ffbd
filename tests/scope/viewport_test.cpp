// SPDX-License-Identifier: MIT
// The viewport's zoom, pan, fit, Home and End, at the extremes: no capture, one level, ten
// hours, one nanosecond and one hour a pixel.
#include "scope/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace scope {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;
constexpr std::int64_t kTenHours = 36'000 * kSecond;
constexpr int kWidth = 1'000;

struct ViewCase {
    std::string name;
    std::int64_t captureEndNs;
    Viewport start;
    std::function<void(Viewport&, std::int64_t)> step;
    double firstNs;
    double nsPerPixel;
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

class ViewportTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewportTest, StaysInsideTheCaptureAndTheScale) {
    const ViewCase& c = GetParam();
    Viewport view = c.start;
    c.step(view, c.captureEndNs);
    EXPECT_DOUBLE_EQ(view.firstNs(), c.firstNs);
    EXPECT_DOUBLE_EQ(view.nsPerPixel(), c.nsPerPixel);
    EXPECT_TRUE(std::isfinite(view.lastNs()));
}

const auto zoom = [](double x, double factor) {
    return [x, factor](Viewport& v, std::int64_t end) { v.zoomAbout(x, factor, end); };
};
const auto pan = [](double dx) {
    return [dx](Viewport& v, std::int64_t end) { v.panPixels(dx, end); };
};
const auto fit = [](Viewport& v, std::int64_t end) { v.fit(0, end, end); };
const auto home = [](Viewport& v, std::int64_t end) { v.home(end); };
const auto toEnd = [](Viewport& v, std::int64_t end) { v.end(end); };

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewportTest,
    ::testing::Values(
        // 1 s at 1 ms a pixel, 10 s long: zooming in at column 500 keeps 500 ms there.
        ViewCase{"ZoomInKeepsTheTimeUnderThePointer",
                 10 * kSecond,
                 {0, kMs, kWidth},
                 zoom(500, 0.5),
                 250.0 * kMs,
                 0.5 * kMs},
        ViewCase{"ZoomOutPastTheStartStopsAtZero",
                 10 * kSecond,
                 {0, kMs, kWidth},
                 zoom(100, 2.0),
                 0,
                 2.0 * kMs},
        // 10 s and a tenth more across 1000 columns: 11 ms a column, no further.
        ViewCase{"ZoomOutStopsAtTheWholeCaptureAndAMargin",
                 10 * kSecond,
                 {5 * kSecond, kMs, kWidth},
                 zoom(500, 100.0),
                 0,
                 11.0 * kMs},
        ViewCase{"ZoomOutOfAViewWiderThanTheCaptureStaysAsWide",
                 kMs,
                 {0, 10.0 * kMs, kWidth},
                 zoom(500, 2.0),
                 0,
                 10.0 * kMs},
        ViewCase{"ZoomInStopsAtTenNanosecondsAPixel",
                 10 * kSecond,
                 {1'000, 40, kWidth},
                 zoom(0, 0.125),
                 1'000,
                 10},
        ViewCase{"ZoomOutStopsAtOneHourAPixel",
                 kTenHours,
                 {0, 3'600'000'000'000, kWidth},
                 zoom(0, 8),
                 0,
                 3'600'000'000'000},
        ViewCase{"AZoomOfNothingIsIgnored",
                 10 * kSecond,
                 {0, kMs, kWidth},
                 zoom(10, std::numeric_limits<double>::quiet_NaN()),
                 0,
                 kMs},
        ViewCase{"PanStopsAtTheEnd",
                 10 * kSecond,
                 {8 * kSecond, kMs, kWidth},
                 pan(5'000),
                 9.0 * kSecond,
                 kMs},
        ViewCase{"PanStopsAtTheStart", 10 * kSecond, {kSecond, kMs, kWidth}, pan(-5'000), 0, kMs},
        ViewCase{
            "FitShowsTheWholeCapture", 10 * kSecond, {3 * kSecond, 1, kWidth}, fit, 0, 10.0 * kMs},
        ViewCase{"FitTenHours", kTenHours, {0, 1, kWidth}, fit, 0, kTenHours / 1'000.0},
        ViewCase{"FitOneLevelOfOneNanosecond", 1, {0, kMs, kWidth}, fit, 0, 10},
        ViewCase{"FitNoCapture", 0, {0, kMs, kWidth}, fit, 0, 10},
        ViewCase{"PanNoCapture", 0, {0, kMs, kWidth}, pan(300), 0, kMs},
        ViewCase{"EndShowsTheLastLevels",
                 kTenHours,
                 {0, kMs, kWidth},
                 toEnd,
                 kTenHours - 1.0 * kSecond,
                 kMs},
        ViewCase{"EndOfAShortCaptureIsItsStart", kMs, {0, kMs, kWidth}, toEnd, 0, kMs},
        ViewCase{"HomeOfTenHoursAtTenNanoseconds",
                 kTenHours,
                 {kTenHours - 10'000, 10, kWidth},
                 home,
                 0,
                 10},
        ViewCase{"EndOfTenHoursAtTenNanoseconds",
                 kTenHours,
                 {0, 10, kWidth},
                 toEnd,
                 kTenHours - 10'000.0,
                 10}),
    [](const ::testing::TestParamInfo<ViewCase>& p) { return p.param.name; });

TEST(ViewportTest, TimeAndColumnAreInverses) {
    const Viewport view(1'000, 250, kWidth);
    EXPECT_DOUBLE_EQ(view.timeAt(4), 2'000);
    EXPECT_DOUBLE_EQ(view.xAt(2'000), 4);
    EXPECT_DOUBLE_EQ(view.lastNs(), 1'000 + 250.0 * kWidth);
}

TEST(ViewportTest, ShowBringsAPressIntoTheMiddle) {
    Viewport view(0, 1'000, kWidth);  // 1 ms wide
    view.show(5 * kSecond, 5 * kSecond + 139 * kMs, 10 * kSecond);
    EXPECT_GE(view.spanNs(), 139.0 * kMs);
    EXPECT_NEAR(view.timeAt(kWidth / 2.0), 5.0 * kSecond + 69.5 * kMs, 1.0);
}

TEST(ViewportTest, AtEndFollowsANewLevel) {
    Viewport view(0, kMs, kWidth);
    view.end(10 * kSecond);
    EXPECT_TRUE(view.atEnd(10 * kSecond));
    EXPECT_FALSE(view.atEnd(11 * kSecond));
    view.panPixels(-10, 10 * kSecond);
    EXPECT_FALSE(view.atEnd(10 * kSecond));
}

TEST(ViewportTest, ANarrowWindowIsOneColumnWide) {
    const Viewport view(0, kMs, -4);
    EXPECT_EQ(view.widthPx(), 1);
}

}  // namespace
}  // namespace scope
