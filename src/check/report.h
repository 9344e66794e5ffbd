// SPDX-License-Identifier: MIT
// What tarvik-check's checks share: a recording read through the one reading, the levels as
// the line analysis takes them, and the lines of the report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "capture/level.h"
#include "check/line_check.h"
#include "protocols/frame.h"
#include "reading/live_source.h"
#include "trace/trace_text.h"

namespace check {

// Under the values after the labels.
inline constexpr const char* kIndent = "              ";

// "Label:" padded to the values' column, then the text.
void writeLine(std::ostream& out, const std::string& label, const std::string& text);

// The first frame the analysis found, as the window's result line, drawn, with its bits.
void writeFirstFrame(std::ostream& out, const LineAnalysis& line);

// What the analysis found of a recorded line: its levels and frames, their durations, steps,
// and the first frame.
void writeAnalysis(std::ostream& out, const LineAnalysis& line);

// Levels as the line analysis takes them: each with its length to the microsecond.
std::vector<trace::TraceLine> traceLinesOf(std::span<const capture::Level> levels);

// A live source read to its end through the one reading.
struct Recording {
    std::vector<capture::Level> levels;  // as recorded, at most kMaxRecordedLevels + 1
    std::vector<protocols::KeyPress> presses;
    std::uint64_t dropped = 0;
    std::string failure;  // why the source ended on its own
};
Recording recordLive(reading::LiveSource& source);

// The recording's levels analysed (the protocol of a remote that is not RC-5 named) and
// written with its key presses.
LineAnalysis analyseAndWrite(std::ostream& out, const Recording& recording);

}  // namespace check
