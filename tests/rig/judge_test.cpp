// SPDX-License-Identifier: MIT
// The rig's judge on the host: fair timing on a decode recorded on the simulated line and on
// hand-made faults of the player and the poller, the frames of a trace and their order, the
// poller's gaps and the duration bound.
#include "judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "portlines/forwarding_port.h"
#include "portlines/sim_port.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"

namespace rig {
namespace {

using portlines::SimPort;
using portlines::Timeline;
using trace::TraceLine;

constexpr double kLeadUs = 3'000.0;
constexpr std::int64_t kWriteNs = 2'000;
const rc5::Frame kFrame{1, 5, 12};

// The decoder's calls on the simulated line with the moment each took effect, taken as the
// rig takes them on the UART: a reading in the middle of its call, a delay when it begins,
// a timer when it was read or reset.
class MomentPort final : public portlines::ForwardingPort {
public:
    explicit MomentPort(SimPort& line) : ForwardingPort(line), clock_(line) {}
    const std::vector<Moment>& moments() const { return moments_; }

    std::int16_t DCD() override {
        const std::int64_t startNs = clock_.nowNs();
        const std::int16_t level = inner().DCD();
        moments_.push_back({false, startNs + (clock_.nowNs() - startNs) / 2});
        return level;
    }
    void DELAYUS(std::int32_t us) override {
        moments_.push_back({true, clock_.nowNs()});
        inner().DELAYUS(us);
    }
    std::int32_t TIMEREADUS() override { return after(inner().TIMEREADUS()); }
    std::int32_t TIMEREAD() override { return after(inner().TIMEREAD()); }
    void TIMEINITUS() override {
        inner().TIMEINITUS();
        after(0);
    }
    void TIMEINIT() override {
        inner().TIMEINIT();
        after(0);
    }
    void REALTIME(std::int16_t on) override {
        inner().REALTIME(on);
        after(0);
    }

private:
    std::int32_t after(std::int32_t value) {
        moments_.push_back({false, clock_.nowNs()});
        return value;
    }

    portlines::TimeSource& clock_;
    std::vector<Moment> moments_;
};

// A decode of the frame recorded on the simulated line: the line played and the moments of
// the real decoder's calls, and a player's record that put every edge out on plan.
struct Recorded {
    Timeline line;
    std::vector<Moment> moments;
    PlayerRecord record;
};

Recorded recordedDecode() {
    Recorded r;
    r.line = rc5::encodeFrame(kFrame, {}, kLeadUs);
    SimPort port(r.line);
    port.setLogging(false);
    MomentPort timed(port);
    rc5::FrameResult result;
    rc5::RC5(timed, result);
    EXPECT_EQ(result, kFrame) << "the recorded decode itself";
    r.moments = timed.moments();
    for (const double edgeUs : plannedEdgesUs(r.line)) {
        const auto middleNs = static_cast<std::int64_t>(std::llround(edgeUs * 1'000.0));
        r.record.edgeNs.push_back(middleNs + kWriteNs / 2);
        r.record.writeNs.push_back(kWriteNs);
    }
    return r;
}

struct FairCase {
    const char* name;
    std::function<void(Recorded&)> fault;
    bool fair;
};

void PrintTo(const FairCase& c, std::ostream* out) {
    *out << c.name;
}

class FairTiming : public testing::TestWithParam<FairCase> {};

TEST_P(FairTiming, ReplaysTheDecoderAtItsRealMoments) {
    Recorded r = recordedDecode();
    ASSERT_GT(r.record.edges(), 10u);
    ASSERT_EQ(sentLine(r.line, r.record).segments().size(), r.record.edges());
    GetParam().fault(r);
    EXPECT_EQ(fairTiming(r.line, kFrame, r.moments, r.record), GetParam().fair);
}

// Every moment from the nth delay on, later by lateNs.
void samplesLateFrom(Recorded& r, int nth, std::int64_t lateNs) {
    int delays = 0;
    for (Moment& m : r.moments) {
        delays += m.isDelay ? 1 : 0;
        if (delays >= nth) {
            m.atNs += lateNs;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FairTiming,
    testing::Values(FairCase{"OnPlanAndOnTime_Fair", [](Recorded&) {}, true},
                    FairCase{"EveryEdgeTenMicrosecondsLate_Fair",
                             [](Recorded& r) {
                                 for (std::int64_t& ns : r.record.edgeNs) {
                                     ns += 10'000;
                                 }
                             },
                             true},
                    FairCase{"AMidFrameEdge600MicrosecondsLate_NotFair",
                             [](Recorded& r) {
                                 for (std::size_t k = 12; k < r.record.edges(); ++k) {
                                     r.record.edgeNs[k] += 600'000;
                                 }
                             },
                             false},
                    FairCase{"SamplesHalfABitLateFromTheTenthDelay_NotFair",
                             [](Recorded& r) { samplesLateFrom(r, 10, 450'000); }, false},
                    FairCase{"MomentsCutShort_AstrayNotFair",
                             [](Recorded& r) { r.moments.resize(r.moments.size() / 2); }, false},
                    FairCase{"AnEdgeMissingFromTheRecord_NotFair",
                             [](Recorded& r) {
                                 r.record.edgeNs.pop_back();
                                 r.record.writeNs.pop_back();
                             },
                             false},
                    FairCase{"NothingRecorded_NotFair",
                             [](Recorded& r) { r.record = PlayerRecord{}; }, false}),
    [](const testing::TestParamInfo<FairCase>& row) { return std::string(row.param.name); });

TEST(PlayerLatenessTest, TheEdgeFurthestOffItsPlanFromTheFirst) {
    Recorded r = recordedDecode();
    EXPECT_DOUBLE_EQ(playerLatenessUs(r.line, r.record), 0.0);
    r.record.edgeNs[3] += 42'000;
    EXPECT_DOUBLE_EQ(playerLatenessUs(r.line, r.record), 42.0);
    r.record.edgeNs.pop_back();
    r.record.writeNs.pop_back();
    EXPECT_EQ(playerLatenessUs(r.line, r.record), std::numeric_limits<double>::infinity());
}

TEST(SentLineTest, RecordedDurationsBetweenTheMiddlesOfTheWrites) {
    const Timeline line = Timeline().add(1, 1'000.0).add(0, 500.0).add(1, 700.0);
    PlayerRecord record;
    record.edgeNs = {2'001'000, 2'521'000};  // middles 2'000'000 and 2'520'000
    record.writeNs = {2'000, 2'000};
    const Timeline sent = sentLine(line, record);
    ASSERT_EQ(sent.segments().size(), 2u);
    EXPECT_EQ(sent.segments()[0].endNs, 1'000'000);  // the first level as planned
    EXPECT_EQ(sent.segments()[1].endNs, 1'520'000);  // then 520 µs as recorded
    EXPECT_EQ(recordOriginNs(line, record), 1'000'000);
}

// A trace of two frames: the idle lead, four levels, a pause, three levels.
struct Played {
    std::vector<double> sentUs = {kLeadUs,  889.0, 889.0,   1'778.0, 889.0,
                                  20'000.0, 889.0, 1'778.0, 889.0};
    std::vector<std::int16_t> sentLevel = {1, 0, 1, 0, 1, 0, 1, 0, 1};
    std::vector<TraceLine> traced = {{1, 3'004},  {0, 893}, {1, 885},   {0, 1'781}, {1, 890},
                                     {0, 20'002}, {1, 887}, {0, 1'779}, {1, 889}};
};

TEST(TraceFramesTest, RunsOfLinesBetweenPausesMatchedOneByOne) {
    const Played p;
    const std::vector<TraceFrame> frames = traceFrames(p.sentUs, p.traced);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].firstSent, 1u);
    EXPECT_EQ(frames[0].firstTraced, 1u);
    EXPECT_EQ(frames[0].lines, 4u);
    EXPECT_EQ(frames[0].tracedLines, 4u);
    EXPECT_EQ(frames[1].firstSent, 6u);
    EXPECT_EQ(frames[1].lines, 3u);
    EXPECT_TRUE(tracedInOrder(frames[0], p.sentLevel, p.traced));
    EXPECT_TRUE(tracedInOrder(frames[1], p.sentLevel, p.traced));
}

TEST(TraceFramesTest, ALostOrSwappedLevelIsOutOfOrderAndALostPauseMatchesNothing) {
    Played lost;
    lost.traced.erase(lost.traced.begin() + 2);  // a level of the first frame lost
    std::vector<TraceFrame> frames = traceFrames(lost.sentUs, lost.traced);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].tracedLines, 3u);
    EXPECT_FALSE(tracedInOrder(frames[0], lost.sentLevel, lost.traced));
    EXPECT_TRUE(tracedInOrder(frames[1], lost.sentLevel, lost.traced));

    Played swapped;
    swapped.traced[7].level = 1;
    frames = traceFrames(swapped.sentUs, swapped.traced);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(tracedInOrder(frames[1], swapped.sentLevel, swapped.traced));

    Played noPause;
    noPause.traced[5].durationUs = 900;  // the recorder missed the pause
    EXPECT_TRUE(traceFrames(noPause.sentUs, noPause.traced).empty());
}

TEST(CallGapTest, GapsOfThePollerAroundAnEdgeAndOverAFrame) {
    const std::vector<std::int64_t> callsNs = {0, 10'000, 20'000, 50'000};
    EXPECT_DOUBLE_EQ(callGapAroundUs(callsNs, 15'000), 30.0);  // seen at 20 µs, next at 50
    EXPECT_DOUBLE_EQ(callGapAroundUs(callsNs, 5'000), 10.0);
    EXPECT_EQ(callGapAroundUs(callsNs, 60'000), std::numeric_limits<double>::infinity());
    EXPECT_EQ(callGapAroundUs(callsNs, 0), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(longestCallGapUs(callsNs, 5'000, 30'000), 30.0);
    EXPECT_DOUBLE_EQ(longestCallGapUs(callsNs, 5'000, 15'000), 10.0);
    EXPECT_EQ(longestCallGapUs(callsNs, 5'000, 90'000), std::numeric_limits<double>::infinity());
}

TEST(DurationBoundTest, AnErrorOfTheBoundIsWithinAndNineteenInTwentyAreNeeded) {
    EXPECT_DOUBLE_EQ(shareWithinBound({0.0, kTraceBoundUs, kTraceBoundUs + 0.5, 1'000.0}), 0.5);
    EXPECT_DOUBLE_EQ(shareWithinBound({}), 0.0);
    std::vector<double> errors(20, 3.0);
    errors[0] = kTraceBoundUs;
    errors[1] = kTraceBoundUs + 1.0;
    EXPECT_TRUE(durationsWithinBound(errors));  // 19 of 20
    errors[2] = kTraceBoundUs + 1.0;
    EXPECT_FALSE(durationsWithinBound(errors));  // 18 of 20
    EXPECT_FALSE(durationsWithinBound({}));
}

}  // namespace
}  // namespace rig
