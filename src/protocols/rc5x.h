// SPDX-License-Identifier: MIT
// RC-5X, RC-5's extended form: the facts beyond rc5/protocol.h, and the frame reader.
//
// The frame is RC-5's: two start bits, the toggle bit, 5 bits of address and 6 of command,
// most significant first, Manchester coded on RC-5's half-bit (a 1 a quiet half then a
// burst, a 0 the other way round). The second start bit carries the command's seventh bit
// inverted, so commands 64 to 127 send it as 0. This reader takes only those frames: one
// whose second start bit is 1 is plain RC-5, which the window's own decoder reads. The
// receiver misses the first half of the first start bit: a frame's first burst is the
// second half of start bit 1 and, here, the first half of start bit 2 (two halves long).
//
// Tolerance: each level is taken as the whole number of half-bits nearest to its length,
// one or two, so that a level may stray by anything short of half a half-bit (444 µs).
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 24.5 % off either way, bursts widened or narrowed by up to 440 µs, and by
// 260 µs with the clock 10 % off as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/reading.h"
#include "rc5/protocol.h"

namespace protocols::rc5x {

constexpr std::int64_t kHalfBitNs =
    static_cast<std::int64_t>(rc5::kNominalHalfBitUs * static_cast<double>(kNsPerUs));
constexpr std::int64_t kRepeatPeriodNs = rc5::kRepeatPeriodNs;
constexpr int kFrameBits = rc5::kFrameBits;
// The halves a receiver shows: all but the first start bit's first.
constexpr int kShownHalves = 2 * kFrameBits - 1;
constexpr std::int64_t kMaxRunHalves = 2;

constexpr std::uint32_t kCommandBit6 = 1u << rc5::kCommandBits;  // 64

// A frame with commands 64 to 127 from levels[first]; its toggle, address and command.
std::optional<Read> readRc5x(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::rc5x
