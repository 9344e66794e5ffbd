// The level-change recorder: polls DCD against the microsecond timer and writes one line
// per change, the level that ended and how long it lasted.
#include "trace/recorder.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>

namespace trace {

namespace {

constexpr std::int16_t kRealTimeOn = -1;

// The widest a number can be written: its digits and a sign.
constexpr std::size_t kLevelChars = std::numeric_limits<std::int16_t>::digits10 + 2;
constexpr std::size_t kDurationChars = std::numeric_limits<std::int32_t>::digits10 + 2;
constexpr char kSeparator = '=';
constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kLineEndChars = sizeof(kLineEnd) - 1;
constexpr std::size_t kLongestLineChars = kLevelChars + 1 + kDurationChars + kLineEndChars;

// Appends a number in plain decimal digits, with a "-" if it is negative. The digits are
// written on the stack first, so that only the text's reserved room is used.
void appendDigits(std::string& text, std::int32_t number) {
    std::array<char, kDurationChars> digits{};  // room for any 32-bit value
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    text.append(digits.data(), written.ptr);
}

// Appends one trace line: "level=duration" and CR LF.
void appendLine(std::string& text, std::int16_t level, std::int32_t durationUs) {
    appendDigits(text, level);
    text.push_back(kSeparator);
    appendDigits(text, durationUs);
    text.append(kLineEnd, kLineEndChars);
}

}  // namespace

std::string DetAusw(portlines::Port& port, std::int16_t& LastLevel) {
    port.REALTIME(kRealTimeOn);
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
            appendLine(traceText, LastLevel, durationUs);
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

}  // namespace trace
