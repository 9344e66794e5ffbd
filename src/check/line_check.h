// SPDX-License-Identifier: MIT
// Whether a port and receiver will do for RC-5: the cost of a DCD read, a recording of the
// line polled as the trace polls it, and what the recording shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portlines/port.h"
#include "portlines/time_source.h"
#include "rc5/decoder.h"
#include "rc5/protocol.h"
#include "trace/trace_text.h"

namespace check {

// RC-5's two lengths of a level, one and two nominal half-bits, to the whole microsecond
// as the report gives them (889 and 1778 µs).
inline constexpr auto kShortLevelUs =
    static_cast<std::int32_t>(rc5::nearestWhole(rc5::kNominalHalfBitUs));
inline constexpr auto kLongLevelUs =
    static_cast<std::int32_t>(rc5::nearestWhole(2.0 * rc5::kNominalHalfBitUs));
// One DCD read may take at most this long at the 99th percentile: the decoder samples
// a quarter bit (444 µs) after a change, and a read of 50 µs already moves a sample by a
// ninth of that.
inline constexpr double kMaxReadCostUs = 50.0;
inline constexpr int kCostReads = 5'000;                   // reads timed for the cost ...
inline constexpr std::int32_t kCostTimeLimitUs = 200'000;  // ... or fewer when slow
// An idle stretch longer than this separates frames: longer than any level of a frame
// (1778 µs) and than a latency timer's longest step (16 ms), shorter than the pause before
// a held key's repeat (88.9 ms).
inline constexpr std::int32_t kFrameGapUs = 40'000;
// A level is near RC-5 when it lies within a quarter of a half-bit (222 µs) of 889 or
// 1778 µs.
inline constexpr auto kNearToleranceUs = static_cast<std::int32_t>(rc5::kNominalHalfBitUs / 4.0);
inline constexpr double kMinNearShare = 0.9;  // of the levels inside frames, for a fit
// Fewer levels than this inside frames are no signal: a frame has 14 or more.
inline constexpr int kMinSignalLevels = 5;
// Stepped levels: most durations inside frames lie within kStepMarginUs of a whole multiple
// of one period between these bounds. The lower bound lies above the half-bit of any remote
// within 6 % of nominal (whose levels are multiples of its own half-bit) and below a USB
// frame's 1 ms; the upper one is a latency timer's longest period.
inline constexpr std::int32_t kMinStepPeriodUs = 950;
inline constexpr std::int32_t kMaxStepPeriodUs = 16'500;
inline constexpr std::int32_t kStepMarginUs = 30;
inline constexpr double kSteppedShare = 0.9;
// A recording keeps at most this many levels.
inline constexpr std::size_t kMaxRecordedLevels = 100'000;

// The cost of one DCD read, and the level most reads gave (the idle level, with no key
// pressed).
struct ReadCost {
    double medianUs = 0.0;
    double p99Us = 0.0;
    int reads = 0;
    std::int16_t idleLevel = 1;
};

// Times `reads` DCD reads one by one on the clock, or as many as kCostTimeLimitUs holds.
ReadCost measureReadCost(portlines::Port& port, portlines::TimeSource& clock, int reads);

struct LineAnalysis {
    int changes = 0;     // levels recorded in all
    int levelCount = 0;  // levels inside frames, between two changes
    int frameCount = 0;
    std::int32_t shortestUs = 0;
    std::int32_t longestUs = 0;
    int nearCount = 0;                         // levels inside frames near 889 or 1778 µs
    std::optional<std::int32_t> stepPeriodUs;  // set when the levels come in steps
    double stepShare = 0.0;                    // share of levels on the best step period
    std::vector<trace::TraceLine> firstFrame;  // from its first change to the gap after it
    bool decoded = false;                      // the first frame, replayed, gave no error mark
    rc5::FrameResult frame;
    std::string picture;  // the first frame, one ▔ or ▁ per half-bit
    std::string bits;     // its bits, each under the first half of its bit
    // The first key press of another protocol, as the verdict names it ("NEC (address 0x40,
    // command 0x12)"); empty when every press was RC-5, or none was found.
    std::string otherProtocol;
};

// A duration for the report: two decimals below 10 µs, one from there on.
std::string formatUs(double us);

LineAnalysis analyseLine(const std::vector<trace::TraceLine>& recording);

// The period that most levels are whole multiples of, within the margin, and the share of
// levels on it; nothing for no levels.
struct StepFit {
    std::int32_t periodUs = 0;
    double share = 0.0;
};
std::optional<StepFit> bestStepPeriod(const std::vector<std::int32_t>& durationsUs);

// The first frame's levels replayed on the simulated line through the decoder; the line
// rests at restLevel before and after them.
rc5::FrameResult decodeReplay(const std::vector<trace::TraceLine>& frame, std::int16_t restLevel);

// A frame as one line of ▔ (level 1) and ▁ (level 0), a character per half-bit, beginning
// with the half that the receiver misses; and its bits under it ("?" where a bit's halves do
// not differ).
struct FramePicture {
    std::string line;
    std::string bits;
};
FramePicture drawFrame(const std::vector<trace::TraceLine>& frame);

enum class Reason { NoModemLines, InvertedIdle, SlowRead, NoSignal, Stepped, NotRc5 };

// Every reason why the port and receiver will not do; none for a fit.
std::vector<Reason> judge(bool modemLinesReadable, const ReadCost& cost, const LineAnalysis& line);

// The verdict in one sentence.
std::string verdictSentence(const std::vector<Reason>& reasons, const ReadCost& cost,
                            const LineAnalysis& line);

}  // namespace check
