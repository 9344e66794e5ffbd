// SPDX-License-Identifier: MIT
// Pulse codes, the shared step of every row that sends each bit as a burst and the space
// after it: pulse distance (NEC, Samsung, JVC, Kaseikyo: bursts of one length, a 1 told by its
// longer space) and pulse width (Sony: spaces of one length, a 1 told by its longer burst).
// It reads a frame from the row's facts and writes one: the leader (or the repeat code, or
// none for a headerless repeat), the bits up to the quiet line with the row's pause among
// them, the stop burst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"

namespace protocols {

// In a row that measures its unit on the leader, each level must lie within this share of a
// unit of its nominal length once the measured widening is taken off.
constexpr std::int64_t kMeasuredLevelSlackPercent = 30;

// A frame of a pulse-coded row from levels[first]: the leader, then bits until a burst that
// is followed by at least the row's minimum gap (or by the end of the levels): the stop
// burst, or where the row has none, the last bit's burst. The bits read must make one of the
// row's variants. Where the row's repeat form is a repeat code, that code (`repeatCode`, no
// fields of its own, named after the row's first variant); where it is a headerless repeat,
// a frame without its leader that follows another frame's stop burst by a gap between the
// row's minimum gap and its repeat period.
std::optional<Read> readPulseFrame(const Protocol& row, std::span<const capture::Level> levels,
                                   std::size_t first);

// Writes a frame of a pulse-coded row, or the repeat its repeat form sends.
void encodePulseFrame(const Protocol& row, const Variant& variant, const Code& code, FramePart part,
                      LevelWriter& out);

// Any `count` bits (the first sent in bit 0) in the row's pulse code: the leader, the bits,
// the stop burst; for frames whose fields or checks no variant allows.
void encodePulseBits(const Protocol& row, std::uint64_t bits, int count, LevelWriter& out);

}  // namespace protocols
