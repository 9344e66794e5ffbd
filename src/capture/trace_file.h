// SPDX-License-Identifier: MIT
// The window's trace text as a capture file: "level=microseconds" lines, CR LF as the trace
// writes them, LF alone accepted. A trace text cannot mark a lost stretch: its writer refuses
// one, or writes it as idle when WriteOptions::fillLost asks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/files.h"
#include "trace/trace_text.h"

namespace capture {

using TraceTextLine = trace::TraceLine;

// One line without its line end, by the trace's own rule (trace/trace_text.h): "0=" or "1="
// and any 32-bit duration, a negative one (a timer that went back) included; nothing when it
// is none.
std::optional<TraceTextLine> parseTraceTextLine(std::string_view line);

// A negative duration sets the time back by as much; the levels' times never go back with it
// (a level that the timer gives no length has none), and the next line counts on from the
// time as summed, so that every later level stands where the trace's time puts it. A time
// that would pass 2^63 ns is refused at its line.
std::unique_ptr<LevelStream> openTraceText(const std::string& path,
                                           const OpenOptions& options = {});
std::unique_ptr<CaptureWriter> createTraceText(const std::string& path, const CaptureInfo& info,
                                               const WriteOptions& options = {});

}  // namespace capture
