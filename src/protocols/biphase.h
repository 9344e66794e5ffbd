// SPDX-License-Identifier: MIT
// Bi-phase (Manchester) codes as RC-5X and RC-6 send them: levels cut into half-bits, each
// level one or a few halves long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"

namespace protocols {

// A stretch of levels as half-bits, from a burst to the end of its last burst.
struct HalfBits {
    static constexpr std::size_t kMaxHalves = 96;
    std::array<std::int16_t, kMaxHalves> level{};
    std::array<std::int64_t, kMaxHalves + 1> startNs{};  // startNs[count]: the last one's end
    std::size_t count = 0;
    std::size_t levelsUsed = 0;  // levels up to and including the last burst
};

struct HalfBitTiming {
    std::int64_t halfNs;      // one half-bit as this frame sends it
    std::int64_t wideningNs;  // what the receiver added to each burst (and took from spaces)
    std::int64_t maxRun;      // the most halves one level may hold inside a frame
};

// Cuts the levels from levels[first], a burst, into half-bits: each level is
// round((length -/+ widening) / half) halves, 1 to maxRun. Ends at a space longer than maxRun
// halves (the quiet line after the frame) or at the end of the levels. Nothing when a level
// is no such whole number of halves, or when there are more than maxHalves.
std::optional<HalfBits> cutIntoHalves(std::span<const capture::Level> levels, std::size_t first,
                                      const HalfBitTiming& timing, std::size_t maxHalves);

}  // namespace protocols
