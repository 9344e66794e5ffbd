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

}  // namespace tarvik_test
