// SPDX-License-Identifier: MIT
// The trace's text: one line per level, "level=microseconds" and CR LF, written as the
// recorder goes and read back into numbers for whoever checks a trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trace {

struct TraceLine {
    std::int16_t level;
    std::int32_t durationUs;

    friend bool operator==(const TraceLine&, const TraceLine&) = default;
};

// The longest line there can be: a level and a duration with their signs, "=", CR LF.
constexpr std::size_t kLongestLineChars = (std::numeric_limits<std::int16_t>::digits10 + 2) + 1 +
                                          (std::numeric_limits<std::int32_t>::digits10 + 2) + 2;

// Appends one line: both numbers in plain decimal digits.
void appendTraceLine(std::string& text, std::int16_t level, std::int32_t durationUs);

// The lines of a trace text; nothing if any part of it is not "level=digits" CR LF.
std::optional<std::vector<TraceLine>> readTrace(std::string_view text);

}  // namespace trace
