// SPDX-License-Identifier: MIT
// Captures made in the tests: the levels of a timeline (from the encoder) or of the demo's
// virtual remote, as a capture holds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/level.h"
#include "demo/virtual_remote.h"
#include "portlines/levels.h"
#include "portlines/timeline.h"

namespace tarvik_test {

// Appends a level, lengthening the last one when it has the same level.
inline void appendLevel(std::vector<capture::Level>& levels, std::int16_t level,
                        std::int64_t lengthNs) {
    if (lengthNs <= 0) {
        return;
    }
    if (!levels.empty() && levels.back().level == level) {
        levels.back().lengthNs += lengthNs;
        return;
    }
    const std::int64_t startNs =
        levels.empty() ? 0 : levels.back().startNs + levels.back().lengthNs;
    levels.push_back(capture::Level{level, startNs, lengthNs});
}

inline std::vector<capture::Level> levelsOf(const portlines::Timeline& line) {
    std::vector<capture::Level> levels;
    for (const portlines::Timeline::Segment& segment : line.segments()) {
        appendLevel(levels, segment.level, segment.endNs - segment.startNs);
    }
    return levels;
}

// The remote's line from time 0 to endNs.
inline std::vector<capture::Level> levelsOf(const demo::VirtualRemote& remote, std::int64_t endNs) {
    std::vector<capture::Level> levels;
    std::int64_t timeNs = 0;
    while (timeNs < endNs) {
        const demo::VirtualRemote::Span span = remote.spanAt(timeNs);
        const std::int64_t spanEndNs = std::min(span.endNs, endNs);
        appendLevel(levels, span.level, spanEndNs - timeNs);
        timeNs = spanEndNs;
    }
    return levels;
}

// The same levels with bursts at 1 and the rest at 0, as an inverting receiver gives them.
inline std::vector<capture::Level> inverted(std::vector<capture::Level> levels) {
    for (capture::Level& level : levels) {
        level.level =
            level.level == portlines::kIdleLevel ? portlines::kBurstLevel : portlines::kIdleLevel;
    }
    return levels;
}

// The same line as a receiver channel that passes the carrier shows it, sampled by a logic
// analyser: each burst made of carrier periods of `periodNs` (the burst's level for the
// first `onNs` of each, the rest idle), and every change moved to the nearest tick of a
// sample clock of `sampleNs`.
inline std::vector<capture::Level> withCarrier(const std::vector<capture::Level>& levels,
                                               double periodNs, double onNs, double sampleNs) {
    const auto tick = [sampleNs](double ns) {
        return static_cast<std::int64_t>(
            static_cast<double>(static_cast<std::int64_t>(ns / sampleNs + 0.5)) * sampleNs + 0.5);
    };
    std::vector<capture::Level> out;
    std::int64_t doneNs = 0;  // the end of what `out` holds
    const auto lineTo = [&](std::int16_t level, std::int64_t untilNs) {
        appendLevel(out, level, untilNs - doneNs);
        doneNs = std::max(doneNs, untilNs);
    };
    for (const capture::Level& level : levels) {
        const auto startNs = static_cast<double>(level.startNs);
        const auto endNs = static_cast<double>(level.startNs + level.lengthNs);
        if (level.level != portlines::kBurstLevel) {
            lineTo(level.level, tick(endNs));
            continue;
        }
        for (double periodStart = startNs; periodStart < endNs; periodStart += periodNs) {
            lineTo(portlines::kBurstLevel, tick(std::min(periodStart + onNs, endNs)));
            lineTo(portlines::kIdleLevel, tick(std::min(periodStart + periodNs, endNs)));
        }
    }
    return out;
}

}  // namespace tarvik_test
