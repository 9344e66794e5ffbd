// SPDX-License-Identifier: MIT
// The rig's judge: the replay of the decoder at the moments of its real calls, and the rules
// for a trace's frames and durations.
#include "judge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "portlines/levels.h"
#include "portlines/system_clock.h"
#include "rc5/decoder.h"

namespace rig {

namespace {

constexpr double kNsPerUs = 1'000.0;

// The decoder's port calls made again at the moments the real ones took effect, on the levels
// the player recorded: DCD reads the recorded line at its call's moment, the timers count to
// their call's moment, and a delay only passes on to the next call's moment. The replay keeps
// step with the real decoder at each delay: where it polls a wait more often than the real
// one did, its extra polls follow kExtraPollNs apart; where less often, the real polls left
// over are skipped. A replay that asks for another number of delays than the real decoder
// made has gone astray.
class ReplayPort final : public portlines::Port {
public:
    ReplayPort(const std::vector<Moment>& moments, const portlines::Timeline& sent,
               std::int64_t originNs)
        : moments_(moments), sent_(sent), originNs_(originNs) {}

    bool wentAstray() const { return astray_ || index_ != moments_.size(); }

    std::int16_t OPENCOM(const std::string&) override { return 1; }
    void CLOSECOM() override {}
    void TXD(std::int16_t) override {}
    void RTS(std::int16_t) override {}
    void DTR(std::int16_t) override {}
    std::int16_t DCD() override { return sent_.levelAt(nextCall() - originNs_); }
    void TIMEINIT() override { coarseStartNs_ = nextCall(); }
    std::int32_t TIMEREAD() override {
        return portlines::elapsedUnits(coarseStartNs_, nextCall(),
                                       portlines::SystemClock::kCoarseUnitNs);
    }
    void TIMEINITUS() override { fineStartNs_ = nextCall(); }
    std::int32_t TIMEREADUS() override {
        return portlines::elapsedUnits(fineStartNs_, nextCall(),
                                       portlines::SystemClock::kMicrosecondNs);
    }
    void DELAYUS(std::int32_t us) override {
        while (index_ < moments_.size() && !moments_[index_].isDelay) {
            ++index_;  // the real decoder polled longer
        }
        if (index_ == moments_.size()) {
            astray_ = true;
            lastNs_ += static_cast<std::int64_t>(us) * 1'000;
            return;
        }
        lastNs_ = moments_[index_++].atNs;
    }
    void REALTIME(std::int16_t) override { nextCall(); }

private:
    static constexpr std::int64_t kExtraPollNs = 5'000;

    // The moment of the next call other than a delay.
    std::int64_t nextCall() {
        if (index_ < moments_.size() && !moments_[index_].isDelay) {
            lastNs_ = moments_[index_++].atNs;
        } else {
            lastNs_ += kExtraPollNs;  // the real decoder's wait had ended here
        }
        return lastNs_;
    }

    const std::vector<Moment>& moments_;
    const portlines::Timeline& sent_;
    std::int64_t originNs_;
    std::size_t index_ = 0;
    std::int64_t lastNs_ = 0;
    std::int64_t coarseStartNs_ = 0;
    std::int64_t fineStartNs_ = 0;
    bool astray_ = false;
};

}  // namespace

std::vector<double> plannedEdgesUs(const portlines::Timeline& line) {
    std::vector<double> edges;
    const std::vector<portlines::Timeline::Segment>& segments = line.segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::int16_t next =
            i + 1 < segments.size() ? segments[i + 1].level : portlines::kIdleLevel;
        if (next != segments[i].level) {
            edges.push_back(static_cast<double>(segments[i].endNs) / kNsPerUs);
        }
    }
    return edges;
}

portlines::Timeline sentLine(const portlines::Timeline& line, const PlayerRecord& record) {
    portlines::Timeline sent;
    const std::vector<double> planned = plannedEdgesUs(line);
    const std::size_t edges = record.edges();
    if (planned.empty() || edges != planned.size()) {
        return sent;
    }
    const auto middleUs = [&record](std::size_t k) {
        return static_cast<double>(record.middleNs(k)) / kNsPerUs;
    };
    std::int16_t level = line.segments().front().level;
    sent.add(level, planned.front());
    for (std::size_t k = 1; k < edges; ++k) {
        level = level == portlines::kIdleLevel ? portlines::kBurstLevel : portlines::kIdleLevel;
        sent.add(level, middleUs(k) - middleUs(k - 1));
    }
    return sent;
}

std::int64_t recordOriginNs(const portlines::Timeline& line, const PlayerRecord& record) {
    return record.middleNs(0) - static_cast<std::int64_t>(plannedEdgesUs(line).front() * kNsPerUs);
}

// A replay that went astray (it found the start pattern where the real decoder did not, or
// the other way round) is not fair.
bool fairTiming(const portlines::Timeline& line, const rc5::Frame& frame,
                const std::vector<Moment>& moments, const PlayerRecord& record) {
    if (record.edges() == 0 || record.edges() != plannedEdgesUs(line).size()) {
        return false;
    }
    const portlines::Timeline sent = sentLine(line, record);
    ReplayPort replay(moments, sent, recordOriginNs(line, record));
    rc5::FrameResult result;
    rc5::RC5(replay, result);
    return !replay.wentAstray() && result == frame;
}

double playerLatenessUs(const portlines::Timeline& line, const PlayerRecord& record) {
    const std::vector<double> planned = plannedEdgesUs(line);
    const std::size_t edges = record.edges();
    if (planned.empty() || edges != planned.size()) {
        return std::numeric_limits<double>::infinity();
    }
    const auto middleUs = [&record](std::size_t k) {
        return static_cast<double>(record.middleNs(k)) / kNsPerUs;
    };
    double latestUs = 0.0;
    for (std::size_t k = 1; k < edges; ++k) {
        latestUs = std::max(latestUs,
                            std::abs((middleUs(k) - middleUs(0)) - (planned[k] - planned.front())));
    }
    return latestUs;
}

double longestCallGapUs(const std::vector<std::int64_t>& callsNs, std::int64_t fromNs,
                        std::int64_t toNs) {
    auto call = std::lower_bound(callsNs.begin(), callsNs.end(), fromNs);
    if (call == callsNs.end() || call == callsNs.begin()) {
        return std::numeric_limits<double>::infinity();
    }
    --call;  // the last call before the moment
    std::int64_t longestNs = 0;
    for (; call + 1 != callsNs.end() && *call < toNs; ++call) {
        longestNs = std::max(longestNs, *(call + 1) - *call);
    }
    if (call + 1 == callsNs.end() && *call < toNs) {
        return std::numeric_limits<double>::infinity();  // calls not kept up to the end
    }
    return static_cast<double>(longestNs) / kNsPerUs;
}

double callGapAroundUs(const std::vector<std::int64_t>& callsNs, std::int64_t atNs) {
    const auto seen = std::lower_bound(callsNs.begin(), callsNs.end(), atNs);
    if (seen == callsNs.begin() || seen == callsNs.end() || seen + 1 == callsNs.end()) {
        return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(std::max(*seen - *(seen - 1), *(seen + 1) - *seen)) / kNsPerUs;
}

std::vector<TraceFrame> traceFrames(const std::vector<double>& sentUs,
                                    const std::vector<trace::TraceLine>& traced) {
    const auto starts = [](std::size_t count, const auto& longAt) {
        std::vector<std::size_t> result;
        for (std::size_t k = 0; k < count; ++k) {
            if (longAt(k) && k + 1 < count && !longAt(k + 1)) {
                result.push_back(k + 1);
            }
        }
        return result;
    };
    const auto ends = [](std::size_t count, std::size_t from, const auto& longAt) {
        std::size_t k = from;
        while (k < count && !longAt(k)) {
            ++k;
        }
        return k;
    };
    // The first line of both is the idle line before the first frame.
    const auto sentLong = [&](std::size_t k) { return k == 0 || sentUs[k] > kPauseUs; };
    const auto tracedLong = [&](std::size_t k) {
        return k == 0 || static_cast<double>(traced[k].durationUs) > kPauseUs;
    };
    const std::vector<std::size_t> sentStarts = starts(sentUs.size(), sentLong);
    const std::vector<std::size_t> tracedStarts = starts(traced.size(), tracedLong);
    std::vector<TraceFrame> frames;
    if (sentStarts.size() != tracedStarts.size()) {
        return frames;
    }
    for (std::size_t j = 0; j < sentStarts.size(); ++j) {
        frames.push_back({sentStarts[j], tracedStarts[j],
                          ends(sentUs.size(), sentStarts[j], sentLong) - sentStarts[j],
                          ends(traced.size(), tracedStarts[j], tracedLong) - tracedStarts[j]});
    }
    return frames;
}

bool tracedInOrder(const TraceFrame& frame, const std::vector<std::int16_t>& sentLevel,
                   const std::vector<trace::TraceLine>& traced) {
    if (frame.tracedLines != frame.lines) {
        return false;
    }
    for (std::size_t k = 0; k < frame.lines; ++k) {
        if (traced[frame.firstTraced + k].level != sentLevel[frame.firstSent + k]) {
            return false;
        }
    }
    return true;
}

double shareWithinBound(const std::vector<double>& errorsUs) {
    if (errorsUs.empty()) {
        return 0.0;
    }
    const auto within = std::count_if(errorsUs.begin(), errorsUs.end(),
                                      [](double e) { return e <= kTraceBoundUs; });
    return static_cast<double>(within) / static_cast<double>(errorsUs.size());
}

bool durationsWithinBound(const std::vector<double>& errorsUs) {
    return !errorsUs.empty() && shareWithinBound(errorsUs) >= kWithinBoundNeeded;
}

}  // namespace rig
