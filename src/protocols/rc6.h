// SPDX-License-Identifier: MIT
// RC-6 in mode 0 and mode 6 (RC-6A): the facts and the frame reader.
//
// A leader of a 6-unit burst and a 2-unit space (a unit is 16 cycles of the 36 kHz
// carrier), then Manchester bits two units long, a 1 a burst then a quiet unit (the other
// way round from RC-5): the start bit (always 1), three mode bits, the trailer bit (twice as
// long: the toggle), then the data, most significant first. Mode 0: 8 bits of address and 8
// of command. Mode 6 (RC-6A): a customer code of 16 bits when its first bit is 1, of 8 when
// it is 0, then 8 bits of address and 8 of command. Microsoft's MCE remotes (customer
// 0x800F) send the toggle in the address's top bit instead; it is read from there. A held
// key sends the frame again every 106.7 ms (240 units).
//
// Tolerance: the unit and the receiver's widening are measured on the leader (6 units of
// burst and 2 of space, widened and narrowed by the same amount); the unit may be 15 % off
// 444.444 µs and the widening up to 300 µs either way. Each level is then taken as the whole
// number of units nearest to its length, one to three.
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 14.5 % off either way, bursts widened or narrowed by up to 300 µs, and by
// 290 µs with the clock 10 % off as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/reading.h"

namespace protocols::rc6 {

constexpr std::int64_t kUnitNs = 444'444;
constexpr std::int64_t kLeaderBurstNs = 6 * kUnitNs;
constexpr std::int64_t kLeaderSpaceNs = 2 * kUnitNs;
constexpr std::int64_t kBitNs = 2 * kUnitNs;
constexpr std::int64_t kTrailerBitNs = 4 * kUnitNs;
constexpr std::int64_t kRepeatPeriodNs = 240 * kUnitNs;
constexpr std::int64_t kMaxRunUnits = 3;

constexpr int kModeBits = 3;
constexpr int kAddressBits = 8;
constexpr int kCommandBits = 8;
constexpr int kShortCustomerBits = 8;
constexpr int kLongCustomerBits = 16;
constexpr std::uint32_t kMode0 = 0;
constexpr std::uint32_t kMode6 = 6;
constexpr std::uint32_t kMceCustomer = 0x800F;

constexpr std::int64_t kUnitTolerancePercent = 15;
constexpr std::int64_t kMaxWideningNs = 300'000;

// "RC-6" (mode 0) or "RC-6A" (mode 6, the customer code in `extra`) from levels[first].
std::optional<Read> readRc6(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::rc6
