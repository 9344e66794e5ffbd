// SPDX-License-Identifier: MIT
// NEC and its extended form: the facts of the protocol and its frame reader.
//
// A 9 ms burst and a 4.5 ms space lead 32 bits, the first sent lowest: the address, the
// address inverted, the command, the command inverted; a stop burst ends the last space.
// Where the address's copy is not its inverse, the two bytes are one 16-bit address (the
// extended form, "NECext"). A held key sends, after the frame, a repeat code every 108 ms:
// a 9 ms burst, a 2.25 ms space and a stop burst (a frame of its own, `repeatCode`, named
// "NEC" after either form). `valid` holds when the command's copy is its inverse.
//
// Tolerance: every burst and space within 15 % of its length plus 200 µs of receiver
// widening either way; a bit is told by its burst and space together (within 15 %), which
// widening leaves alone. A frame must be followed by at least 4 ms of quiet line.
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
#include "protocols/reading.h"

namespace protocols::nec {

constexpr std::int64_t kUnitNs = 562'500;  // 21.33 cycles of the 38 kHz carrier
constexpr std::int64_t kLeaderBurstNs = 16 * kUnitNs;
constexpr std::int64_t kLeaderSpaceNs = 8 * kUnitNs;
constexpr std::int64_t kRepeatSpaceNs = 4 * kUnitNs;
constexpr std::int64_t kBitBurstNs = kUnitNs;
constexpr std::int64_t kZeroSpaceNs = kUnitNs;
constexpr std::int64_t kOneSpaceNs = 3 * kUnitNs;
constexpr std::int64_t kStopBurstNs = kUnitNs;
constexpr std::int64_t kRepeatPeriodNs = 108'000'000;
constexpr std::int64_t kMinGapNs = 4'000'000;

constexpr int kBits = 32;
constexpr int kByteBits = 8;

constexpr Tolerance kTolerance{15, 200'000};

// A frame or a repeat code (repeatCode, no fields of its own) from levels[first].
std::optional<Read> readNec(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::nec
