// SPDX-License-Identifier: MIT
// Bi-phase (Manchester) codes, the shared step of RC-5, RC-5X and RC-6: levels cut into
// half-bits, each level one or a few halves long; a frame read from its row's facts (its
// leader, its variants' fields, each bit's halves) and written from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"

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

// A frame of a bi-phase row from levels[first]: its leader where the row has one (the unit
// and the receiver's widening measured on it where the row says so), then the levels cut
// into halves of the row's unit and read as the first of its variants they make: every bit
// two halves of opposite level, each as many units long as its field says, the fixed bits as
// the variant has them. A frame without a leader shows from its first burst: a quiet first
// half before it is taken as sent. The last half of a frame may be the quiet line's.
std::optional<Read> readBiphaseFrame(const Protocol& row, std::span<const capture::Level> levels,
                                     std::size_t first);

// Writes a frame of a bi-phase row (its repeats are the frame again).
void encodeBiphaseFrame(const Protocol& row, const Variant& variant, const Code& code,
                        FramePart part, LevelWriter& out);

// The longest level inside a frame of the row, in units (two halves of neighbouring bits).
int longestRunUnits(const Protocol& row);

}  // namespace protocols
