// SPDX-License-Identifier: MIT
// The window's trace text as a capture file: "level=microseconds" lines, CR LF as the trace
// writes them, LF alone accepted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/files.h"

namespace capture {

struct TraceTextLine {
    std::int16_t level;
    std::int32_t durationUs;
};

// One line without its line end; nothing unless it is "0=digits" or "1=digits" with the
// duration in the trace's range.
std::optional<TraceTextLine> parseTraceTextLine(std::string_view line);

std::unique_ptr<LevelStream> openTraceText(const std::string& path);
std::unique_ptr<CaptureWriter> createTraceText(const std::string& path, const CaptureInfo& info);

}  // namespace capture
