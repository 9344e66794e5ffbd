// SPDX-License-Identifier: MIT
// Cutting a bi-phase stretch of levels into half-bits.
#include "protocols/biphase.h"

#include <algorithm>

#include "portlines/levels.h"

namespace protocols {

std::optional<HalfBits> cutIntoHalves(std::span<const capture::Level> levels, std::size_t first,
                                      const HalfBitTiming& timing, std::size_t maxHalves) {
    if (timing.halfNs <= 0 || first >= levels.size() ||
        levels[first].level != portlines::kBurstLevel) {
        return std::nullopt;
    }
    maxHalves = std::min(maxHalves, HalfBits::kMaxHalves);
    HalfBits halves;
    std::int16_t expected = portlines::kBurstLevel;
    for (std::size_t i = first; i < levels.size(); ++i) {
        const capture::Level& level = levels[i];
        if (level.level != expected) {
            return std::nullopt;
        }
        const bool burst = level.level == portlines::kBurstLevel;
        const std::int64_t unwidenedNs =
            burst ? level.lengthNs - timing.wideningNs : level.lengthNs + timing.wideningNs;
        const std::int64_t count = (unwidenedNs + timing.halfNs / 2) / timing.halfNs;
        if (!burst && count > timing.maxRun) {
            break;  // the quiet line after the frame
        }
        if (count < 1 || count > timing.maxRun ||
            halves.count + static_cast<std::size_t>(count) > maxHalves) {
            return std::nullopt;
        }
        for (std::int64_t k = 0; k < count; ++k) {
            halves.level[halves.count] = level.level;
            halves.startNs[halves.count] = level.startNs + level.lengthNs * k / count;
            ++halves.count;
        }
        if (burst) {
            halves.levelsUsed = i - first + 1;
            halves.startNs[halves.count] = level.startNs + level.lengthNs;
        }
        expected = burst ? portlines::kIdleLevel : portlines::kBurstLevel;
    }
    // Halves of a space after the last burst belong to the quiet line, not to the frame.
    while (halves.count > 0 && halves.level[halves.count - 1] != portlines::kBurstLevel) {
        --halves.count;
    }
    return halves;
}

}  // namespace protocols
