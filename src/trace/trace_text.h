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

// What a trace line is, written and read alike:
// - the level, "0" or "1": the levels DCD gives;
// - "=";
// - the duration, any 32-bit value in plain decimal digits with no leading zero ("0" for
//   zero), after a "-" when it is negative (a timer that went back, as a stalled or reset
//   clock can give); never "-0";
// - CR LF.
// Two lines of the same level may follow each other: the level after a change is read
// afresh, and a change shorter than the time between two reads is gone by then.

// One line without its CR LF, by the rule above: the line, or nothing (and, in `why`, the
// reason) when it is none. Whatever appendTraceLine writes reads back.
std::optional<TraceLine> parseTraceLine(std::string_view line, std::string* why = nullptr);

// Appends one line. The port library gives only the levels 0 and 1; any level but 0 is
// written as 1, as the carrier line reads, so that the text is always a trace.
void appendTraceLine(std::string& text, std::int16_t level, std::int32_t durationUs);

// The lines of a trace text, or the first line (counted from 1) that is not a trace line and
// why; a text that ends inside a line counts that unfinished line.
struct TraceReading {
    std::vector<TraceLine> lines;
    std::size_t badLine = 0;  // 0: every line is a trace line
    std::string error;        // why badLine is not, for a message
};
TraceReading readTraceText(std::string_view text);

// The lines of a trace text; nothing if any line of it is not a trace line.
std::optional<std::vector<TraceLine>> readTrace(std::string_view text);

}  // namespace trace
