// SPDX-License-Identifier: MIT
// The fuzzers' input as levels: every two bytes one level's length in microseconds (little
// endian, 0 taken as 1), bursts and quiet line in turn from a burst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/level.h"
#include "portlines/levels.h"

namespace tarvik_fuzz {

constexpr std::int64_t kNsPerUs = 1'000;
constexpr unsigned kByteBits = 8;

inline std::vector<capture::Level> levelsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<capture::Level> levels;
    levels.reserve(size / 2);
    std::int64_t startNs = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned us = data[i] | (static_cast<unsigned>(data[i + 1]) << kByteBits);
        const std::int64_t lengthNs = static_cast<std::int64_t>(us == 0 ? 1 : us) * kNsPerUs;
        const std::int16_t level =
            levels.size() % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel;
        levels.push_back({level, startNs, lengthNs});
        startNs += lengthNs;
    }
    return levels;
}

// Three bytes per level: the level and a unit (1, 10, 100 or 1000 µs) in the first, the
// length in units in the other two.
inline std::vector<capture::Level> levelsOfTriples(const std::uint8_t* data, std::size_t size) {
    constexpr std::int64_t kUnitsNs[] = {1'000, 10'000, 100'000, 1'000'000};
    constexpr unsigned kUnitMask = 3;
    std::vector<capture::Level> levels;
    std::int64_t timeNs = 0;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::int64_t lengthNs =
            ((static_cast<std::int64_t>(data[i + 1]) << kByteBits) + data[i + 2] + 1) *
            kUnitsNs[(data[i] >> 1) & kUnitMask];
        levels.push_back(capture::Level{static_cast<std::int16_t>(data[i] & 1), timeNs, lengthNs});
        timeNs += lengthNs;
    }
    return levels;
}

// The other way round, for the seeds: lengths rounded to whole microseconds.
inline std::vector<std::uint8_t> bytesOf(const std::vector<capture::Level>& levels) {
    constexpr std::int64_t kMaxUs = 0xFFFF;
    constexpr unsigned kByteMask = 0xFF;
    std::vector<std::uint8_t> bytes;
    for (const capture::Level& level : levels) {
        std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
        us = us < 1 ? 1 : (us > kMaxUs ? kMaxUs : us);
        bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(us) & kByteMask));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(us) >> kByteBits));
    }
    return bytes;
}

}  // namespace tarvik_fuzz
