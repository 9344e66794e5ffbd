// SPDX-License-Identifier: MIT
// The RC-5 frame reader: a frame read by the window's own decoder, replayed on the simulated
// line at the capture's recorded moments.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"

namespace protocols {

// Reads the RC-5 frame whose first burst (the middle of start bit 1) is levels[first], as
// rc5::RC5 reads it: its fields are the bits the decoder took, and where the decoder set an
// error mark the frame has an ErrorMark at that sample. Nothing when the decoder's start
// pattern does not hold there, or when the burst follows a pause too short for a frame's
// start (it lies inside another signal).
std::optional<Read> readRc5(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols
