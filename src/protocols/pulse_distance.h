// SPDX-License-Identifier: MIT
// The bits of a pulse-distance code, as NEC, Samsung, JVC and Kaseikyo send them: every bit
// a burst of one length, then a short space for a 0 or a long one for a 1, and after the
// last bit a stop burst that ends the last space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/frame.h"
#include "protocols/reading.h"

namespace protocols {

struct PulseDistanceCode {
    std::int64_t burstNs;       // every bit's burst, and the stop burst
    std::int64_t zeroPeriodNs;  // a 0's burst and space together
    std::int64_t onePeriodNs;   // a 1's
    Tolerance tolerance;
};

// The code of a bit burst and a 0's and a 1's space, each with its nominal length.
constexpr PulseDistanceCode pulseDistanceCode(std::int64_t burstNs, std::int64_t zeroSpaceNs,
                                              std::int64_t oneSpaceNs, Tolerance tolerance) {
    return PulseDistanceCode{burstNs, burstNs + zeroSpaceNs, burstNs + oneSpaceNs, tolerance};
}

// A whole frame as NEC, Samsung and Kaseikyo send it: a leader, `bits` bits of `code`, the
// stop burst, then at least minGapNs of quiet line.
struct PulseDistanceFrame {
    std::int64_t leaderBurstNs;
    std::int64_t leaderSpaceNs;
    PulseDistanceCode code;
    int bits;
    std::int64_t minGapNs;
};

// A protocol's own part of a frame: its fields from the bits, its checks and their marks.
using NameFields = void (*)(const BitRun& bits, Frame& frame);

// Reads `count` bits (at most BitRun::kMaxBits), the first one sent into bit 0, each one on
// the scope's first row. A bit is told by its burst and space together, which the
// receiver's widening does not change; its burst alone must still fit. Nothing when a level
// is not a bit.
std::optional<BitRun> readPulseDistanceBits(LevelCursor& cursor, const PulseDistanceCode& code,
                                            int count, Frame& frame);

// The stop burst, then a space of at least minGapNs (or the end of the levels): a frame
// that goes on after its last bit is not this frame. Adds the "stop" field and ends the
// frame there.
bool readStopBurst(LevelCursor& cursor, const PulseDistanceCode& code, std::int64_t minGapNs,
                   Frame& frame);

// A leader of a burst and a space with these nominal lengths; the "leader" field.
bool readLeader(LevelCursor& cursor, std::int64_t burstNs, std::int64_t spaceNs,
                Tolerance tolerance, Frame& frame);

// Reads such a frame from levels[first], named `protocol` (nameFields may rename it), with
// the leader's, the bits' and the stop's fields and the protocol's own; nothing when the
// levels there are not this frame.
std::optional<Read> readPulseDistanceFrame(std::span<const capture::Level> levels,
                                           std::size_t first, const PulseDistanceFrame& shape,
                                           std::string_view protocol, NameFields nameFields);

}  // namespace protocols
