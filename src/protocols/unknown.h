// SPDX-License-Identifier: MIT
// A summary of a signal that no protocol's reader takes, as IR analysers give one: its
// coding, unit, bits and leader, so that two keys, or two remotes, can still be told apart.
//
// A frame runs from a burst to the last burst before 8 ms of quiet line. A leader is a
// first burst or space more than 1.6 times as long as any after it. The levels after it are
// read as one of three codings, by which of them come in two lengths (lengths of one kind
// differ by less than 1.5 times):
//   - "pulse distance": bursts of one length, spaces of two (or of one, when the bits are
//     all equal); a long space is a 1; the last burst only ends the last space;
//   - "pulse width": spaces of one length, bursts of two; a long burst is a 1;
//   - "bi-phase": both of two lengths, one and two half-bits; a quiet half then a burst is
//     a 1 (as in RC-5), a half-bit before the first burst taken as quiet where needed.
// Anything else is summarised by its lengths alone ("unknown coding"). The bits are given
// first sent first, as hex with the first bit highest; `command` holds the last 32 of them.
// A state frame (pulse distance, kStateFrameBits or more) goes on with its whole bytes as
// sent, first with each byte's first bit highest and then lowest ("bytes, first bit
// highest: 23 CB 26 …; first bit lowest: C4 D3 64 …"), any bits after the last whole byte
// ("and 3 bits"), and which check its last byte fits in either order: the sum of the bytes
// before it (modulo 256), or their exclusive or ("the last byte, first bit lowest, is the
// sum of the others"; "no byte sum or XOR check fits"), so that two states of one remote can
// be compared byte by byte.
// Widening changes the unit: it is measured as the mean of a short burst and a short space
// (or of a half-bit), which widening leaves alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"

namespace protocols::unknown {

constexpr std::int64_t kEndGapNs = 8'000'000;
constexpr std::int64_t kShortestBurstNs = 100'000;  // shorter ones are noise, not a signal
constexpr std::size_t kMinBursts = 4;
// One frame at most (an air conditioner's state of 200 bits and more); a longer run is cut there.
constexpr std::size_t kMaxLevels = 511;
// A pulse-distance frame this long or longer is a state frame (an air conditioner's): its
// summary gives its bytes in both bit orders, and which byte check its last byte fits.
constexpr std::size_t kStateFrameBits = 48;
constexpr std::int64_t kLeaderPercent = 160;
constexpr std::int64_t kOneKindPercent = 150;
// Bits all equal: spaces of one length are 1s when longer than this share of a burst. Which
// they are cannot be known for sure; receivers more often widen bursts than narrow them.
constexpr std::int64_t kAllOnesSpacePercent = 150;

// The summary of the levels from levels[first], protocol "unknown"; nothing for fewer than
// kMinBursts bursts (a lone burst is noise).
std::optional<Read> readUnknown(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols::unknown
