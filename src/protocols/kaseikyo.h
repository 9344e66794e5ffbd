// SPDX-License-Identifier: MIT
// Kaseikyo, the 48-bit frame of Panasonic and the other makers that share it: the facts and
// the frame reader.
//
// A 3.456 ms burst and a 1.728 ms space lead 48 bits with NEC's coding on a 432 µs unit, the
// first sent lowest: 16 bits of maker code (Panasonic 0x2002), 4 bits of the maker code's
// parity (its four nibbles exclusive-ored), 12 bits of address, 8 of command, and 8 of
// parity (the three bytes before it exclusive-ored); a stop burst ends the last space. A
// held key sends the whole frame again every 130 ms. `valid` holds when both parities do.
//
// Tolerance: every burst and space within 15 % of its length plus 200 µs of receiver
// widening either way; a bit is told by its burst and space together (within 15 %). A frame
// must be followed by at least 4 ms of quiet line.
//
// Measured (bench/protocol_tolerance, 48 keys): every key read right with the remote's
// clock up to 15 % off either way, bursts widened or narrowed by up to 260 µs, and by
// 220 µs with the clock 10 % off as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/reading.h"

namespace protocols::kaseikyo {

constexpr std::int64_t kUnitNs = 432'000;  // 16 cycles of the 37 kHz carrier
constexpr std::int64_t kLeaderBurstNs = 8 * kUnitNs;
constexpr std::int64_t kLeaderSpaceNs = 4 * kUnitNs;
constexpr std::int64_t kBitBurstNs = kUnitNs;
constexpr std::int64_t kZeroSpaceNs = kUnitNs;
constexpr std::int64_t kOneSpaceNs = 3 * kUnitNs;
constexpr std::int64_t kStopBurstNs = kUnitNs;
constexpr std::int64_t kRepeatPeriodNs = 130'000'000;
constexpr std::int64_t kMinGapNs = 4'000'000;

constexpr int kMakerBits = 16;
constexpr int kMakerParityBits = 4;
constexpr int kAddressBits = 12;
constexpr int kCommandBits = 8;
constexpr int kParityBits = 8;
constexpr int kBits = kMakerBits + kMakerParityBits + kAddressBits + kCommandBits + kParityBits;
constexpr int kBytes = kBits / 8;

constexpr std::uint16_t kPanasonicMaker = 0x2002;

constexpr Tolerance kTolerance{15, 200'000};

// The six bytes of a frame, first sent first, with both parities as they should be.
std::array<std::uint8_t, kBytes> frameBytes(std::uint16_t maker, std::uint16_t address,
                                            std::uint8_t command);

// A frame from levels[first]: the maker code in `extra`.
std::optional<Read> readKaseikyo(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::kaseikyo
