// SPDX-License-Identifier: MIT
// The scope's capture in memory: what appending keeps, the level at a time, the words'
// cost, and a round trip of an encoded frame.
#include "scope/trace.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "levels.h"

namespace scope {
namespace {

struct Stretch {
    Kind kind;
    std::int64_t startNs;
    std::int64_t endNs;
    friend bool operator==(const Stretch&, const Stretch&) = default;
};

std::vector<Stretch> stretches(const Trace& trace) {
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        out.push_back({trace.kind(i), trace.startNs(i), trace.endNs(i)});
    }
    return out;
}

struct AppendCase {
    std::string name;
    std::vector<capture::Level> input;
    std::vector<Stretch> expected;
    std::int64_t lostNs;
    friend void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }
};

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, KeepsTheLevelsInOrderAndMarksWhatIsMissing) {
    Trace trace;
    trace.append(GetParam().input);
    EXPECT_EQ(stretches(trace), GetParam().expected);
    EXPECT_EQ(trace.lostNs(), GetParam().lostNs);
}

constexpr Kind B = Kind::Burst;
constexpr Kind I = Kind::Idle;
constexpr Kind L = Kind::Lost;

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    ::testing::Values(
        AppendCase{"Contiguous",
                   {{1, 0, 100}, {0, 100, 50}, {1, 150, 10}},
                   {{I, 0, 100}, {B, 100, 150}, {I, 150, 160}},
                   0},
        AppendCase{"AGapIsLost",
                   {{1, 0, 100}, {0, 300, 50}},
                   {{I, 0, 100}, {L, 100, 300}, {B, 300, 350}},
                   200},
        AppendCase{"AnOverlapIsCut", {{1, 0, 100}, {0, 60, 80}}, {{I, 0, 100}, {B, 100, 140}}, 0},
        AppendCase{"NoLengthIsLeftOut", {{1, 0, 100}, {0, 100, 0}, {0, 100, -5}}, {{I, 0, 100}}, 0},
        AppendCase{"EqualLevelsJoin", {{1, 0, 100}, {1, 100, 100}}, {{I, 0, 200}}, 0},
        AppendCase{
            "AnyNonZeroLevelIsIdle", {{0, 0, 10}, {7, 10, 10}}, {{B, 0, 10}, {I, 10, 20}}, 0},
        AppendCase{"ALaterFirstLevelLeavesNoGap", {{0, 500, 10}}, {{B, 500, 510}}, 0}),
    [](const ::testing::TestParamInfo<AppendCase>& p) { return p.param.name; });

struct IndexCase {
    std::string name;
    std::int64_t timeNs;
    std::size_t expected;
    friend void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }
};

class IndexAtTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexAtTest, FindsTheLevelThatHolds) {
    Trace trace;
    trace.append(std::vector<capture::Level>{{1, 100, 100}, {0, 200, 50}, {1, 250, 750}});
    EXPECT_EQ(trace.indexAt(GetParam().timeNs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexAtTest,
    ::testing::Values(IndexCase{"BeforeTheFirst", 99, Trace::npos}, IndexCase{"AtTheFirst", 100, 0},
                      IndexCase{"InsideTheFirst", 199, 0}, IndexCase{"AtAnEdge", 200, 1},
                      IndexCase{"InsideTheLast", 999, 2}, IndexCase{"AtTheEnd", 1'000, Trace::npos},
                      IndexCase{"FarAfter", 1'000'000'000'000, Trace::npos},
                      IndexCase{"Negative", -5, Trace::npos}),
    [](const ::testing::TestParamInfo<IndexCase>& p) { return p.param.name; });

TEST(TraceTest, AnEmptyTraceHasNoLevelAnywhere) {
    const Trace trace;
    EXPECT_EQ(trace.indexAt(0), Trace::npos);
    EXPECT_EQ(trace.lastStartingBefore(100, 0), Trace::npos);
    EXPECT_EQ(trace.endNs(), 0);
}

TEST(TraceTest, LastStartingBeforeGallopsFromAnyPlace) {
    Trace trace;
    for (std::int64_t i = 0; i < 10'000; ++i) {
        trace.append({static_cast<std::int16_t>(i % 2), i * 10, 10});
    }
    for (const std::size_t from : {std::size_t{0}, std::size_t{17}, std::size_t{9'000}}) {
        for (const std::int64_t t : {std::int64_t{90'001}, std::int64_t{95'000},
                                     std::int64_t{99'999}, std::int64_t{5'000'000}}) {
            const std::size_t expected =
                std::min<std::size_t>(static_cast<std::size_t>((t - 1) / 10), 9'999);
            EXPECT_EQ(trace.lastStartingBefore(t, from), expected) << from << " " << t;
        }
    }
    EXPECT_EQ(trace.lastStartingBefore(170, 17), Trace::npos);
}

TEST(TraceTest, EachLevelCostsOneWord) {
    static_assert(Trace::kBytesPerLevel <= 16);
    Trace trace;
    const std::vector<capture::Level> levels =
        testing::levelsOf(rc5::encodeFrame({1, 5, 12}, {}, 2'000.0));
    trace.append(levels);
    EXPECT_EQ(trace.levels(), levels);
    EXPECT_LE(trace.bytesHeld(), 2 * levels.size() * Trace::kBytesPerLevel);
}

TEST(TraceTest, TimesAsLateAsTheWordsHoldStayExact) {
    Trace trace;
    constexpr std::int64_t kTenHoursNs = 36'000'000'000'000;
    trace.append({1, 0, kTenHoursNs});
    trace.append({0, kTenHoursNs, 1});
    EXPECT_EQ(trace.indexAt(kTenHoursNs), 1U);
    EXPECT_EQ(trace.endNs(), kTenHoursNs + 1);
    trace.append({1, Trace::kLatestStartNs, 10});  // no room for its end: left out
    EXPECT_EQ(trace.endNs(), kTenHoursNs + 1);
}

TEST(TraceTest, ALiveLineShowsTheLevelInProgressUntilItEnds) {
    Trace trace;
    trace.append({0, 0, 100});
    trace.extendLive(250);  // the line is idle since 100
    EXPECT_EQ(stretches(trace), (std::vector<Stretch>{{B, 0, 100}, {I, 100, 250}}));
    trace.extendLive(400);
    trace.extendLive(300);  // never back
    EXPECT_EQ(trace.endNs(), 400);
    trace.append({1, 100, 350});  // the idle level ends at 450: it takes the place
    trace.append({0, 450, 10});
    EXPECT_EQ(stretches(trace), (std::vector<Stretch>{{B, 0, 100}, {I, 100, 450}, {B, 450, 460}}));
    Trace empty;
    empty.extendLive(100);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace scope
