// SPDX-License-Identifier: MIT
// The rig's judge, apart from the UART and the player's process: whether a frame's timing was
// fair (the decoder, replayed at the moments of its real calls on what the player really
// sent, reads it), how the frames of a trace line up with what was played and whether their
// levels came in order, and whether the trace's durations lie within the bound. Plain data
// in, verdicts out, so that it is tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portlines/port.h"
#include "portlines/timeline.h"
#include "rc5/protocol.h"
#include "trace/trace_text.h"

namespace rig {

// A line this long lies between two frames of a trace.
inline constexpr double kPauseUs = 10'000.0;
// A traced duration is right within this of what the player sent: well inside the decoder's
// 444 µs, and at least this share of them must be.
inline constexpr double kTraceBoundUs = 250.0;
inline constexpr double kWithinBoundNeeded = 0.95;

// The player's record of one line played: for each edge, when its write to the UART ended
// and how long the write took. An edge's moment is the middle of its write.
struct PlayerRecord {
    std::vector<std::int64_t> edgeNs;
    std::vector<std::int64_t> writeNs;

    std::size_t edges() const { return edgeNs.size(); }
    std::int64_t middleNs(std::size_t edge) const { return edgeNs[edge] - writeNs[edge] / 2; }
};

// When one of the decoder's calls took effect: a reading in the middle of its call, a timer
// when it was read or reset, a delay when it began.
struct Moment {
    bool isDelay;
    std::int64_t atNs;
};

// The planned edges of a line, in microseconds from its start.
std::vector<double> plannedEdgesUs(const portlines::Timeline& line);

// The levels as the player really sent them: the line's first level up to its first planned
// edge, then the recorded durations. Empty when the record has another number of edges.
portlines::Timeline sentLine(const portlines::Timeline& line, const PlayerRecord& record);

// Where the record puts time 0 of the line played: its first edge's moment less that edge's
// planned time.
std::int64_t recordOriginNs(const portlines::Timeline& line, const PlayerRecord& record);

// Whether the timing was fair: the decoder, made to call at the real moments on what the
// player really sent, reads the frame right, and the replay kept step with the real calls.
bool fairTiming(const portlines::Timeline& line, const rc5::Frame& frame,
                const std::vector<Moment>& moments, const PlayerRecord& record);

// How far the player's edges were off their plan, at the most, counted from the first edge;
// infinite when the record has another number of edges.
double playerLatenessUs(const portlines::Timeline& line, const PlayerRecord& record);

// The longest gap between two of the poller's DCD calls from one moment to another; infinite
// outside the calls kept.
double longestCallGapUs(const std::vector<std::int64_t>& callsNs, std::int64_t fromNs,
                        std::int64_t toNs);

// How late the poller can have seen an edge at a moment, and how late it went on after seeing
// it: the longer of the gaps on either side of its first call after the edge; infinite
// outside the calls kept.
double callGapAroundUs(const std::vector<std::int64_t>& callsNs, std::int64_t atNs);

// One frame of a trace, as the player sent it and as the recorder wrote it: lines first to
// last (a line is the level that ended at an edge, with its duration), between two pauses.
struct TraceFrame {
    std::size_t firstSent;  // the player's edge that ends the frame's first line
    std::size_t firstTraced;
    std::size_t lines;
    std::size_t tracedLines;
};

// The frames of a trace: the runs of lines between lines longer than a pause (the first line
// of both is the idle line before the first frame). Empty if the recorder wrote a different
// number of pauses than the player sent.
std::vector<TraceFrame> traceFrames(const std::vector<double>& sentUs,
                                    const std::vector<trace::TraceLine>& traced);

// Whether a traced frame holds every level the player sent in it, in order.
bool tracedInOrder(const TraceFrame& frame, const std::vector<std::int16_t>& sentLevel,
                   const std::vector<trace::TraceLine>& traced);

// The share of the duration errors within kTraceBoundUs (an error of exactly the bound is
// within); 0 for none.
double shareWithinBound(const std::vector<double>& errorsUs);

// The duration bound's rule: some errors measured, and at least kWithinBoundNeeded of them
// within the bound.
bool durationsWithinBound(const std::vector<double>& errorsUs);

}  // namespace rig
