// SPDX-License-Identifier: MIT
// One protocol's frame reader, as the key-press search tries them in turn on a capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/level.h"
#include "protocols/frame.h"

namespace protocols {

// A frame read, and how many levels from the first one it took.
struct Read {
    Frame frame;
    std::size_t levelsUsed = 0;
};

// Reads one frame of its protocol from levels[first], a burst. The levels are the
// capture's with bursts at portlines::kBurstLevel (the search has already turned an
// inverted line the right way up and merged any carrier). Nothing when the levels there are
// not a frame of this protocol; a reader never looks past the end of `levels`, nor further
// back than kLevelsBeforeFrame levels before `first`.
using FrameReader = std::optional<Read> (*)(std::span<const capture::Level> levels,
                                            std::size_t first);

// How far back a reader looks: the pause before a frame, and before a JVC repeat's gap the
// stop burst of the frame before it. The search keeps this many levels before the next burst.
inline constexpr std::size_t kLevelsBeforeFrame = 2;

struct Protocol {
    std::string_view name;
    FrameReader read;
    std::int64_t repeatPeriodNs;  // from one frame's start to the next while a key is held
};

}  // namespace protocols
