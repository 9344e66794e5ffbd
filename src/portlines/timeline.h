// SPDX-License-Identifier: MIT
// Levels over time: what a line reads at each moment, as plain data that a simulated port,
// an encoder or a demo receiver can share.
#pragma once

#include <cstdint>
#include <vector>

#include "portlines/levels.h"

namespace portlines {

// What a line reads at a time (nanoseconds from its start).
class LevelSource {
public:
    virtual ~LevelSource() = default;
    virtual std::int16_t levelAt(std::int64_t timeNs) const = 0;
};

// Levels one after another from time 0, each with its duration; the idle level before time
// 0 and after the last one.
class Timeline final : public LevelSource {
public:
    struct Segment {
        std::int16_t level;
        std::int64_t startNs;
        std::int64_t endNs;
    };

    // Appends a level lasting durationUs (rounded to the nanosecond); a level equal to the
    // last one lengthens it. Returns *this, so that levels can be chained.
    Timeline& add(std::int16_t level, double durationUs);

    std::int16_t levelAt(std::int64_t timeNs) const override;
    std::int64_t endNs() const { return segments_.empty() ? 0 : segments_.back().endNs; }
    const std::vector<Segment>& segments() const { return segments_; }

private:
    std::vector<Segment> segments_;
};

}  // namespace portlines
