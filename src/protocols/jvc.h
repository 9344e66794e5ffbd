// SPDX-License-Identifier: MIT
// JVC's protocol: the facts and the frame reader.
//
// The first frame of a press has an 8.4 ms header burst and a 4.2 ms space; then 16 bits
// with NEC's coding on a 525 µs unit, the first sent lowest: 8 of address, 8 of command; a
// stop burst ends the last space. A held key sends the frame again every 55 ms (50 to
// 60 ms), without the header.
//
// Tolerance: every burst and space within 15 % of its length plus 200 µs of receiver
// widening either way; a bit is told by its burst and space together (within 15 %). A frame
// must be followed by at least 4 ms of quiet line. A frame without a header is read only
// where it follows a stop burst by 8 to 50 ms of quiet line, as a repeat does.
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 15 % off either way, bursts widened or narrowed by up to 270 µs, and by
// 220 µs with the clock 10 % off as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/reading.h"

namespace protocols::jvc {

constexpr std::int64_t kUnitNs = 525'000;  // 20 cycles of the 38 kHz carrier
constexpr std::int64_t kHeaderBurstNs = 16 * kUnitNs;
constexpr std::int64_t kHeaderSpaceNs = 8 * kUnitNs;
constexpr std::int64_t kBitBurstNs = kUnitNs;
constexpr std::int64_t kZeroSpaceNs = kUnitNs;
constexpr std::int64_t kOneSpaceNs = 3 * kUnitNs;
constexpr std::int64_t kStopBurstNs = kUnitNs;
constexpr std::int64_t kRepeatPeriodNs = 55'000'000;
constexpr std::int64_t kMinGapNs = 4'000'000;
constexpr std::int64_t kMinRepeatGapNs = 8'000'000;
constexpr std::int64_t kMaxRepeatGapNs = 50'000'000;

constexpr int kAddressBits = 8;
constexpr int kCommandBits = 8;
constexpr int kBits = kAddressBits + kCommandBits;

constexpr Tolerance kTolerance{15, 200'000};

// A frame with its header, or a repeat without one, from levels[first].
std::optional<Read> readJvc(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::jvc
