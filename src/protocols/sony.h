// SPDX-License-Identifier: MIT
// Sony's SIRC protocol in its 12-, 15- and 20-bit forms: the facts and the frame reader.
//
// A 2.4 ms header burst and a 0.6 ms space lead the bits, each a burst of 1.2 ms for a 1 or
// 0.6 ms for a 0 and a 0.6 ms space, the first sent lowest: 7 bits of command, then 5 of
// address (12 bits), 8 of address (15 bits), or 5 of address and 8 extended (20 bits). No
// stop burst: the frame ends with its last bit's burst. A held key sends the frame again
// every 45 ms, and every press sends it at least three times. The forms differ only in
// their length: a 20-bit frame cut off after 12 or 15 bits reads as the shorter form.
//
// Tolerance: the unit and the receiver's widening are measured on the header (a 4-unit
// burst and a 1-unit space, widened and narrowed by the same amount); the unit may be 15 %
// off 600 µs, the widening up to 250 µs either way. Each level must then lie within 30 %
// of a unit of its place.
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 15 % off either way, bursts widened or narrowed by up to 250 µs, and by
// 250 µs with the clock 10 % off as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/reading.h"

namespace protocols::sony {

constexpr std::int64_t kUnitNs = 600'000;  // 24 cycles of the 40 kHz carrier
constexpr std::int64_t kHeaderBurstNs = 4 * kUnitNs;
constexpr std::int64_t kHeaderSpaceNs = kUnitNs;
constexpr std::int64_t kOneBurstNs = 2 * kUnitNs;
constexpr std::int64_t kZeroBurstNs = kUnitNs;
constexpr std::int64_t kSpaceNs = kUnitNs;
constexpr std::int64_t kRepeatPeriodNs = 45'000'000;
constexpr std::int64_t kMinGapNs = 5'000'000;

constexpr int kCommandBits = 7;
constexpr int kShortAddressBits = 5;
constexpr int kLongAddressBits = 8;
constexpr int kExtendedBits = 8;
constexpr int kBits12 = kCommandBits + kShortAddressBits;
constexpr int kBits15 = kCommandBits + kLongAddressBits;
constexpr int kBits20 = kCommandBits + kShortAddressBits + kExtendedBits;

constexpr std::int64_t kUnitTolerancePercent = 15;
constexpr std::int64_t kMaxWideningNs = 250'000;
constexpr std::int64_t kLevelTolerancePercent = 30;  // of a unit

// "Sony12", "Sony15" or "Sony20" from levels[first]; the extended code in `extra`.
std::optional<Read> readSony(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::sony
