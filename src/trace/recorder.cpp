// SPDX-License-Identifier: MIT
// The level-change recorder: polls DCD against the microsecond timer and writes one line
// per change, the level that ended and how long it lasted.
#include "trace/recorder.h"

#include <cstddef>

#include "trace/trace_text.h"

namespace trace {

std::string DetAusw(portlines::Port& port, std::int16_t& LastLevel) {
    port.REALTIME(portlines::kRealTimeOn);
    port.TIMEINITUS();
    LastLevel = port.DCD();
    std::string traceText;
    // Room for the longest trace there can be, taken before the polling starts.
    traceText.reserve(static_cast<std::size_t>(kMaxLines) * kLongestLineChars);

    // The recorded durations add up to the time up to the last timer reset, apart from the
    // few calls around each reset, so with the timer reading they bound the whole recording
    // without a call of its own.
    std::int64_t recordedUs = 0;
    std::int32_t lineCount = 0;
    std::int32_t sinceResetUs = port.TIMEREADUS();
    while (sinceResetUs < kQuietLimitUs && recordedUs + sinceResetUs < kTotalLimitUs) {
        if (port.DCD() != LastLevel) {
            const std::int32_t durationUs = port.TIMEREADUS();
            appendTraceLine(traceText, LastLevel, durationUs);
            LastLevel = port.DCD();
            port.TIMEINITUS();
            // Counted after the reset: between a change and the reset only the line is added.
            recordedUs += durationUs;
            ++lineCount;
            if (lineCount == kMaxLines) {
                break;  // the text is full: end as if the line had gone quiet
            }
        }
        sinceResetUs = port.TIMEREADUS();
    }
    // Real-time mode stays on; the next decode switches it off at its end.
    return traceText;
}

std::vector<TraceLine> recordFor(portlines::Port& port, std::int32_t durationUs,
                                 std::size_t maxLevels) {
    std::vector<TraceLine> levels;
    levels.reserve(maxLevels);  // before the polling starts
    port.TIMEINITUS();
    std::int16_t lastLevel = port.DCD();
    std::int64_t recordedUs = 0;
    std::int32_t sinceResetUs = port.TIMEREADUS();
    while (recordedUs + sinceResetUs < durationUs && levels.size() < maxLevels) {
        if (port.DCD() != lastLevel) {
            const std::int32_t levelUs = port.TIMEREADUS();
            levels.push_back(TraceLine{lastLevel, levelUs});
            lastLevel = port.DCD();
            port.TIMEINITUS();
            recordedUs += levelUs;
        }
        sinceResetUs = port.TIMEREADUS();
    }
    return levels;
}

}  // namespace trace
