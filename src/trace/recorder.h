// SPDX-License-Identifier: MIT
// The level-change recorder: every change of DCD with the time the level before it
// lasted, until the line has been quiet for two seconds (or, for a check, for a fixed time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portlines/port.h"
#include "trace/trace_text.h"

namespace trace {

constexpr std::int32_t kQuietLimitUs = 2'000'000;   // no change for this long ends the trace
constexpr std::int64_t kTotalLimitUs = 60'000'000;  // a line that never rests: end after this
constexpr std::int32_t kMaxLines = 100'000;         // ... or after this many changes

// Records for durationUs, polling as DetAusw does (TIMEREADUS and DCD back to back), and
// gives each level that ended with its duration, the first counted from the start; at most
// maxLevels of them. Leaves real-time mode as it was.
std::vector<TraceLine> recordFor(portlines::Port& port, std::int32_t durationUs,
                                 std::size_t maxLevels);

// Records until the line is quiet; LastLevel is the level against which changes are
// detected, left at the level read after the last change. Returns one line per change,
// "level=microseconds" and CR LF. Leaves real-time mode on.
std::string DetAusw(portlines::Port& port, std::int16_t& LastLevel);

}  // namespace trace
