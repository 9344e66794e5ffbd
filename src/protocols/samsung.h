// SPDX-License-Identifier: MIT
// Samsung's 32-bit protocol: the facts and its frame reader.
//
// A 4.5 ms burst and a 4.5 ms space lead 32 bits with NEC's coding, the first sent lowest:
// the address, the address again, the command and the command inverted; a stop burst ends
// the last space. A held key sends the whole frame again every 108 ms. `valid` holds when
// the address's copy is equal and the command's copy inverted.
//
// Tolerance: every burst and space within 15 % of its length plus 200 µs of receiver
// widening either way; a bit is told by its burst and space together (within 15 %). A frame
// must be followed by at least 4 ms of quiet line.
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 15 % off either way, bursts widened or narrowed by up to 280 µs, and by
// 220 µs with the clock 10 % off as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/nec.h"
#include "protocols/reading.h"

namespace protocols::samsung {

// NEC's bits on Samsung's own unit, a little shorter than NEC's 562.5 µs.
constexpr std::int64_t kUnitNs = 560'000;
constexpr std::int64_t kLeaderBurstNs = 8 * kUnitNs;
constexpr std::int64_t kLeaderSpaceNs = 8 * kUnitNs;
constexpr std::int64_t kBitBurstNs = kUnitNs;
constexpr std::int64_t kZeroSpaceNs = kUnitNs;
constexpr std::int64_t kOneSpaceNs = 3 * kUnitNs;
constexpr std::int64_t kStopBurstNs = kUnitNs;
// NEC's frame period, length and tolerance.
constexpr std::int64_t kRepeatPeriodNs = nec::kRepeatPeriodNs;
constexpr std::int64_t kMinGapNs = nec::kMinGapNs;

constexpr int kBits = nec::kBits;
constexpr int kByteBits = nec::kByteBits;

constexpr Tolerance kTolerance = nec::kTolerance;

std::optional<Read> readSamsung(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::samsung
