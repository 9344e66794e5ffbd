// SPDX-License-Identifier: MIT
// Levels over time: appending levels and looking one up.
#include "portlines/timeline.h"

#include <algorithm>
#include <cmath>

#include "portlines/levels.h"

namespace portlines {

namespace {

constexpr double kNsPerUs = 1'000.0;

}  // namespace

Timeline& Timeline::add(std::int16_t level, double durationUs) {
    const std::int64_t durationNs = std::llround(durationUs * kNsPerUs);
    if (durationNs <= 0) {
        return *this;
    }
    if (!segments_.empty() && segments_.back().level == level) {
        segments_.back().endNs += durationNs;
        return *this;
    }
    const std::int64_t startNs = endNs();
    segments_.push_back(Segment{level, startNs, startNs + durationNs});
    return *this;
}

std::int16_t Timeline::levelAt(std::int64_t timeNs) const {
    if (timeNs < 0) {
        return kIdleLevel;
    }
    // The first segment that ends after timeNs is the one that contains it.
    const auto it =
        std::upper_bound(segments_.begin(), segments_.end(), timeNs,
                         [](std::int64_t t, const Segment& segment) { return t < segment.endNs; });
    if (it == segments_.end()) {
        return kIdleLevel;
    }
    return it->level;
}

}  // namespace portlines
