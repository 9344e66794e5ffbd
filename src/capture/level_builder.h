// SPDX-License-Identifier: MIT
// Levels from the moments a line changes: equal neighbours joined, empty levels dropped, so
// that every reader hands out alternating levels of some length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "capture/level.h"

namespace capture {

class LevelBuilder {
public:
    // The line is at `level` from `atNs` on (times never go back).
    void change(std::int16_t level, std::int64_t atNs);
    // The capture ends at `atNs`: the last level is complete.
    void finish(std::int64_t atNs);
    // The line is unknown from `atNs` (a stretch the capture lost) until the next change:
    // the level running ends there, and the next level starts where change() says.
    void lose(std::int64_t atNs) { finish(atNs); }

    bool started() const { return open_.has_value(); }
    // Levels complete and not yet taken.
    std::size_t ready() const { return ready_.size(); }
    // Moves up to `max` complete levels to `out`; returns how many.
    std::size_t take(std::vector<Level>& out, std::size_t max);

private:
    struct Open {
        std::int16_t level;
        std::int64_t startNs;
    };
    std::optional<Open> open_;   // the level still running
    std::optional<Level> held_;  // complete, but an empty level after it may join it again
    std::deque<Level> ready_;
};

}  // namespace capture
