// SPDX-License-Identifier: MIT
// The line check: times DCD reads, records the line the way the trace polls it, and reads
// the recording for RC-5's levels, for steps and for a frame the decoder takes.
#include "check/line_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "check/percentile.h"
#include "portlines/levels.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"

namespace check {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;
constexpr double kNsPerUs = 1'000.0;
constexpr double kMedian = 0.5;
constexpr double kPercentile = 0.99;
// The replay's line rests this long before the frame and after it: enough for the decoder's
// wait to begin on a resting line, and for its last bit.
constexpr double kReplayRestUs = 5'000.0;
constexpr double kReplayTailUs = 50'000.0;
// A frame is drawn with all its halves, the one the receiver misses included.
constexpr auto kDrawnFrameHalves = static_cast<std::size_t>(rc5::kFrameHalves);
constexpr std::size_t kMaxDrawnHalves = 64;
// Levels looked at for steps: enough for any recording of a few seconds.
constexpr std::size_t kMaxStepLevels = 2'000;

const char* const kHighBar = "\u2594";  // ▔ level 1
const char* const kLowBar = "\u2581";   // ▁ level 0

double quantileUs(const std::vector<std::int64_t>& sortedNs, double q) {
    return static_cast<double>(nearestRank(sortedNs, q)) / kNsPerUs;
}

bool nearRc5(std::int32_t durationUs) {
    const double d = static_cast<double>(durationUs);
    return std::abs(d - rc5::kNominalHalfBitUs) <= kNearToleranceUs ||
           std::abs(d - 2.0 * rc5::kNominalHalfBitUs) <= kNearToleranceUs;
}

bool hasErrorMark(const rc5::FrameResult& result) {
    return result.Ctr < 0 || result.Adr < 0 || result.Dat < 0;
}

}  // namespace

std::string formatUs(double us) {
    char text[32];
    std::snprintf(text, sizeof text, us < 10.0 ? "%.2f" : "%.1f", us);
    return text;
}

ReadCost measureReadCost(portlines::Port& port, portlines::TimeSource& clock, int reads) {
    ReadCost cost;
    if (reads <= 0) {
        return cost;
    }
    std::vector<std::int64_t> costsNs;
    costsNs.reserve(static_cast<std::size_t>(reads));
    int idleReads = 0;
    const std::int64_t endNs = clock.nowNs() + static_cast<std::int64_t>(kCostTimeLimitUs) * 1'000;
    for (int i = 0; i < reads; ++i) {
        const std::int64_t startNs = clock.nowNs();
        if (i > 0 && startNs >= endNs) {
            break;  // a slow read: enough of them
        }
        const std::int16_t level = port.DCD();
        costsNs.push_back(clock.nowNs() - startNs);
        idleReads += level == kIdleLevel ? 1 : 0;
    }
    reads = static_cast<int>(costsNs.size());
    std::sort(costsNs.begin(), costsNs.end());
    cost.medianUs = quantileUs(costsNs, kMedian);
    cost.p99Us = quantileUs(costsNs, kPercentile);
    cost.reads = reads;
    cost.idleLevel = 2 * idleReads >= reads ? kIdleLevel : kBurstLevel;
    return cost;
}

std::optional<StepFit> bestStepPeriod(const std::vector<std::int32_t>& durationsUs) {
    if (durationsUs.empty()) {
        return std::nullopt;
    }
    StepFit best;
    int bestCount = -1;
    std::int64_t bestDeviation = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t period = kMinStepPeriodUs; period <= kMaxStepPeriodUs; ++period) {
        int count = 0;
        std::int64_t deviation = 0;
        for (const std::int32_t d : durationsUs) {
            // In 64 bits: a duration near either end of the 32-bit range must not overflow
            // on its way to the nearest multiple. A negative duration has no multiple >= 1.
            const std::int64_t duration = d;
            const std::int64_t multiple = (duration + period / 2) / period;
            const std::int64_t off = std::abs(duration - multiple * period);
            if (multiple >= 1 && off <= kStepMarginUs) {
                ++count;
                deviation += off;
            }
        }
        // The most levels on the grid; of equals, the one they lie closest to; of those the
        // longest period, as every whole part of a period fits its levels as well.
        if (count > bestCount || (count == bestCount && deviation <= bestDeviation)) {
            bestCount = count;
            bestDeviation = deviation;
            best.periodUs = period;
        }
    }
    best.share = static_cast<double>(bestCount) / static_cast<double>(durationsUs.size());
    return best;
}

rc5::FrameResult decodeReplay(const std::vector<trace::TraceLine>& frame, std::int16_t restLevel) {
    portlines::Timeline line;
    line.add(restLevel, kReplayRestUs);
    for (const trace::TraceLine& level : frame) {
        line.add(level.level, static_cast<double>(level.durationUs));
    }
    line.add(restLevel, kReplayTailUs);
    portlines::SimPort port(std::move(line));
    port.setLogging(false);
    rc5::FrameResult result;
    rc5::RC5(port, result);
    return result;
}

FramePicture drawFrame(const std::vector<trace::TraceLine>& frame) {
    std::vector<std::int16_t> halves;
    if (!frame.empty() && frame.front().level == kBurstLevel) {
        halves.push_back(kIdleLevel);  // start bit 1's first half, which the receiver misses
    }
    for (const trace::TraceLine& level : frame) {
        const auto count = std::max<long>(
            1, std::lround(static_cast<double>(level.durationUs) / rc5::kNominalHalfBitUs));
        for (long i = 0; i < count && halves.size() < kMaxDrawnHalves; ++i) {
            halves.push_back(level.level);
        }
    }
    // A frame that ends in a quiet half runs on into the rest.
    while (halves.size() < kDrawnFrameHalves) {
        halves.push_back(kIdleLevel);
    }
    FramePicture picture;
    for (std::size_t i = 0; i < halves.size(); ++i) {
        picture.line += halves[i] == kIdleLevel ? kHighBar : kLowBar;
        if (i % 2 == 1) {
            continue;
        }
        if (i + 1 >= halves.size() || halves[i] == halves[i + 1]) {
            picture.bits += "? ";
        } else {
            picture.bits += halves[i] == kIdleLevel ? "1 " : "0 ";
        }
    }
    while (!picture.bits.empty() && picture.bits.back() == ' ') {
        picture.bits.pop_back();
    }
    return picture;
}

LineAnalysis analyseLine(const std::vector<trace::TraceLine>& recording) {
    LineAnalysis analysis;
    analysis.changes = static_cast<int>(recording.size());
    std::vector<std::int32_t> inFrame;
    // The first level counts from the start of the recording, not from a change: it is
    // never inside a frame, but a long one is a gap before the first frame.
    bool afterGap = false;
    std::int16_t gapLevel = kIdleLevel;  // the level of the last gap
    if (!recording.empty() && recording.front().durationUs > kFrameGapUs) {
        afterGap = true;
        gapLevel = recording.front().level;
    }
    bool inGroup = false;
    bool firstDone = false;
    std::int16_t restLevel = kIdleLevel;  // the level of the gap before the first frame
    for (std::size_t i = 1; i < recording.size(); ++i) {
        const trace::TraceLine& level = recording[i];
        if (level.durationUs > kFrameGapUs) {
            firstDone = firstDone || !analysis.firstFrame.empty();
            inGroup = false;
            afterGap = true;
            gapLevel = level.level;
            continue;
        }
        if (!inGroup) {
            inGroup = true;
            ++analysis.frameCount;
        }
        inFrame.push_back(level.durationUs);
        analysis.nearCount += nearRc5(level.durationUs) ? 1 : 0;
        // The first frame begins after a gap: a recording that starts inside a frame does
        // not give that frame's rest as the first frame.
        if (afterGap && !firstDone) {
            if (analysis.firstFrame.empty()) {
                restLevel = gapLevel;
            }
            analysis.firstFrame.push_back(level);
        }
    }

    analysis.levelCount = static_cast<int>(inFrame.size());
    if (!inFrame.empty()) {
        const auto [shortest, longest] = std::minmax_element(inFrame.begin(), inFrame.end());
        analysis.shortestUs = *shortest;
        analysis.longestUs = *longest;
        std::vector<std::int32_t> looked(
            inFrame.begin(), inFrame.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(inFrame.size(), kMaxStepLevels)));
        if (const std::optional<StepFit> fit = bestStepPeriod(looked)) {
            analysis.stepShare = fit->share;
            if (fit->share >= kSteppedShare) {
                analysis.stepPeriodUs = fit->periodUs;
            }
        }
    }
    if (!analysis.firstFrame.empty()) {
        analysis.frame = decodeReplay(analysis.firstFrame, restLevel);
        analysis.decoded = !hasErrorMark(analysis.frame);
        const FramePicture picture = drawFrame(analysis.firstFrame);
        analysis.picture = picture.line;
        analysis.bits = picture.bits;
    }
    return analysis;
}

std::vector<Reason> judge(bool modemLinesReadable, const ReadCost& cost, const LineAnalysis& line) {
    if (!modemLinesReadable) {
        return {Reason::NoModemLines};  // nothing else was measured
    }
    std::vector<Reason> reasons;
    if (cost.idleLevel != kIdleLevel) {
        reasons.push_back(Reason::InvertedIdle);
    }
    if (cost.p99Us > kMaxReadCostUs) {
        reasons.push_back(Reason::SlowRead);
    }
    if (line.levelCount < kMinSignalLevels) {
        reasons.push_back(Reason::NoSignal);
        return reasons;
    }
    if (line.stepPeriodUs) {
        reasons.push_back(Reason::Stepped);
    }
    const bool nearEnough =
        static_cast<double>(line.nearCount) >= kMinNearShare * static_cast<double>(line.levelCount);
    if (!nearEnough || !line.decoded) {
        reasons.push_back(Reason::NotRc5);
    }
    return reasons;
}

std::string verdictSentence(const std::vector<Reason>& reasons, const ReadCost& cost,
                            const LineAnalysis& line) {
    if (reasons.empty()) {
        return "Fit for RC-5: DCD reads in " + formatUs(cost.p99Us) +
               " µs at the 99th percentile, the line rests at " + std::to_string(kIdleLevel) +
               ", and the key press came through as an RC-5 frame that the decoder reads.";
    }
    std::string sentence = "Not fit for RC-5: ";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i > 0) {
            sentence += i + 1 == reasons.size() ? "; and " : "; ";
        }
        switch (reasons[i]) {
            case Reason::NoModemLines:
                sentence +=
                    "the modem lines cannot be read on this port (it has none, as a "
                    "pseudo-terminal), so DCD never changes";
                break;
            case Reason::InvertedIdle:
                sentence += "the line rests at " + std::to_string(kBurstLevel) + " instead of " +
                            std::to_string(kIdleLevel) +
                            ", so the receiver is unpowered or wired the wrong way";
                break;
            case Reason::SlowRead:
                sentence += "a DCD read takes " + formatUs(cost.p99Us) +
                            " µs at the 99th percentile, more than the " +
                            formatUs(kMaxReadCostUs) + " µs that sampling " +
                            std::to_string(rc5::kQuarterBitUs) +
                            " µs after a change can bear (a USB adapter?)";
                break;
            case Reason::NoSignal:
                sentence +=
                    "no signal came in while recording (press a key while it records; check "
                    "the receiver's wiring and power)";
                break;
            case Reason::Stepped:
                sentence += "the levels come in steps of " +
                            std::to_string(line.stepPeriodUs.value_or(0)) +
                            " µs, as an adapter that reports the modem lines only once per "
                            "latency period makes them";
                break;
            case Reason::NotRc5:
                if (!line.otherProtocol.empty()) {
                    sentence += "not RC-5: this remote speaks " + line.otherProtocol;
                    break;
                }
                sentence += "the levels are not RC-5's " + std::to_string(kShortLevelUs) + " and " +
                            std::to_string(kLongLevelUs) +
                            " µs, or its first frame does not decode (another protocol, or a "
                            "noisy line)";
                break;
        }
    }
    return sentence + ".";
}

}  // namespace check
