// SPDX-License-Identifier: MIT
// What a sender sends: a key (a protocol row's fields, a remote file's key, a capture's raw
// levels) for as long as asked, as microseconds of burst and quiet with a carrier and duty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/level.h"
#include "remotes/remote.h"

namespace sending {

// Where neither the row nor the file names a carrier (a demodulating receiver's capture):
// the carrier most remotes use.
inline constexpr std::uint32_t kDefaultCarrierHz = 38'000;
// The share of a carrier period lit where the file names none: a third, as most remotes do.
inline constexpr int kDefaultDutyPercent = 33;
// The quiet between two presses of a raw key, and between its frames where the file gives no
// repeat period: longer than any protocol's gap inside a press.
inline constexpr std::uint32_t kRawPressGapUs = 100'000;

// Runs of burst and quiet in turn, from a burst, ending with one (an odd number), at a carrier.
// A run of quiet of at least kFrameBreakUs parts two transmissions (see frames()).
struct Signal {
    std::vector<std::uint32_t> runsUs;
    std::uint32_t carrierHz = kDefaultCarrierHz;
    int dutyPercent = kDefaultDutyPercent;

    friend bool operator==(const Signal&, const Signal&) = default;
};

// How long a key is sent.
struct Length {
    int presses = 1;             // separate presses, the toggle flipping from one to the next
    std::optional<int> repeats;  // frames after the first in each press (NEC: repeat codes)
    double holdSeconds = 0;      // a press held this long: as many frames as start in it
    std::optional<int> toggle;   // the first press's toggle (RC-5, RC-6); none: 0
};

// Sends the key: each press its frames at the row's (or the file's) repeat period; RC-5's and
// RC-6's toggle flipped per press. Throws std::invalid_argument for a row no encoder knows,
// fields that do not fit, or a length out of range.
Signal signalOf(const remotes::Key& key, const Length& length);

// The levels of a capture (a demodulated line, carrier not known) as a raw key from its first
// burst to its last.
remotes::Key keyOfLevels(std::span<const capture::Level> levels);

// The quiet that parts two transmissions: longer than any space inside a frame.
inline constexpr std::uint32_t kFrameBreakUs = 20'000;

// One transmission: its runs (odd, from a burst) and the quiet after it (0 for the last).
struct Frame {
    std::span<const std::uint32_t> runsUs;
    std::uint32_t quietAfterUs = 0;
};

// The signal cut at every quiet of at least kFrameBreakUs.
std::vector<Frame> framesOf(const Signal& signal);

// The signal's whole length, first burst to last.
std::uint64_t lengthUs(const Signal& signal);

}  // namespace sending
