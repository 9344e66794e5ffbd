// SPDX-License-Identifier: MIT
// The RC-5 reference reader: the window's decoder itself replayed on the simulated line at
// the capture's recorded moments, its calls telling which bit it took from which sample. The
// search reads RC-5 with readRc5 (rc5_reader.h), which must give the same at every burst;
// the replay is what the tests and the benchmarks hold it against.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/rc5_reader.h"

namespace protocols {

// The decoder's samples as its replay on the simulated line shows them; as rc5Samples.
std::optional<Rc5Reading> replayRc5Samples(std::span<const capture::Level> levels,
                                           std::size_t first);

// The frame of the replayed samples; as readRc5.
std::optional<Read> replayRc5(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols
