// SPDX-License-Identifier: MIT
// The trace's text, written and read: plain decimal digits, "=", CR LF.
#include "trace/trace_text.h"

#include <array>
#include <charconv>
#include <system_error>

namespace trace {

namespace {

constexpr char kSeparator = '=';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNumberChars = std::numeric_limits<std::int32_t>::digits10 + 2;

// Appends a number in plain decimal digits, with a "-" if it is negative. The digits are
// written on the stack first, so that only the text's reserved room is used.
void appendDigits(std::string& text, std::int32_t number) {
    std::array<char, kNumberChars> digits{};  // room for any 32-bit value
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    text.append(digits.data(), written.ptr);
}

bool startsWithDigit(const char* next, const char* end) {
    return next != end && *next >= '0' && *next <= '9';
}

}  // namespace

void appendTraceLine(std::string& text, std::int16_t level, std::int32_t durationUs) {
    appendDigits(text, level);
    text.push_back(kSeparator);
    appendDigits(text, durationUs);
    text.append(kLineEnd);
}

std::optional<std::vector<TraceLine>> readTrace(std::string_view text) {
    std::vector<TraceLine> lines;
    const char* next = text.data();
    const char* const end = text.data() + text.size();
    while (next != end) {
        TraceLine line{};
        if (!startsWithDigit(next, end)) {
            return std::nullopt;
        }
        const std::from_chars_result level = std::from_chars(next, end, line.level);
        if (level.ec != std::errc{} || level.ptr == end || *level.ptr != kSeparator) {
            return std::nullopt;
        }
        next = level.ptr + 1;
        if (!startsWithDigit(next, end)) {
            return std::nullopt;
        }
        const std::from_chars_result duration = std::from_chars(next, end, line.durationUs);
        if (duration.ec != std::errc{} ||
            std::string_view(duration.ptr, static_cast<std::size_t>(end - duration.ptr))
                    .substr(0, kLineEnd.size()) != kLineEnd) {
            return std::nullopt;
        }
        next = duration.ptr + kLineEnd.size();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace trace
