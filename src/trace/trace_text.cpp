// SPDX-License-Identifier: MIT
// The trace's text, written and read: plain decimal digits, "=", CR LF.
#include "trace/trace_text.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include <system_error>
#include "portlines/levels.h"

namespace trace {

namespace {

constexpr char kSeparator = '=';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNumberChars = std::numeric_limits<std::int32_t>::digits10 + 2;
using portlines::kBurstLevel;
using portlines::kIdleLevel;

// Appends a number in plain decimal digits, with a "-" if it is negative. The digits are
// written on the stack first, so that only the text's reserved room is used.
void appendDigits(std::string& text, std::int32_t number) {
    std::array<char, kNumberChars> digits{};  // room for any 32-bit value
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    text.append(digits.data(), written.ptr);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One line, without its CR LF, as the writer writes it; why not, when it is not.
std::optional<std::string> readLine(std::string_view line, TraceLine& read) {
    if (line.size() < 2 || (line[0] != '0' && line[0] != '1') || line[1] != kSeparator) {
        return std::string("not a level 0 or 1 followed by \"=\"");
    }
    read.level = line[0] == '0' ? kBurstLevel : kIdleLevel;
    std::string_view number = line.substr(2);
    const bool negative = !number.empty() && number.front() == '-';
    const std::string_view digits = negative ? number.substr(1) : number;
    if (digits.empty() || !isDigit(digits.front())) {
        return std::string("no duration after \"=\"");
    }
    if (digits.front() == '0' && (digits.size() > 1 || negative)) {
        return std::string("a duration with a leading zero, or \"-0\"");
    }
    const std::from_chars_result parsed =
        std::from_chars(number.data(), number.data() + number.size(), read.durationUs);
    if (parsed.ec == std::errc::result_out_of_range) {
        return std::string("a duration beyond 32 bits");
    }
    if (parsed.ec != std::errc{} || parsed.ptr != number.data() + number.size()) {
        return std::string("something after the duration's digits");
    }
    return std::nullopt;
}

}  // namespace

std::optional<TraceLine> parseTraceLine(std::string_view line, std::string* why) {
    TraceLine read{};
    std::optional<std::string> error = readLine(line, read);
    if (error) {
        if (why != nullptr) {
            *why = std::move(*error);
        }
        return std::nullopt;
    }
    return read;
}

void appendTraceLine(std::string& text, std::int16_t level, std::int32_t durationUs) {
    text.push_back(level == kBurstLevel ? '0' : '1');
    text.push_back(kSeparator);
    appendDigits(text, durationUs);
    text.append(kLineEnd);
}

TraceReading readTraceText(std::string_view text) {
    TraceReading reading;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t lineEnd = text.find(kLineEnd);
        const std::size_t newline = text.find('\n');
        TraceLine line{};
        std::optional<std::string> error;
        if (lineEnd == std::string_view::npos || newline < lineEnd) {
            error = "no CR LF at the end of the line";
        } else {
            error = readLine(text.substr(0, lineEnd), line);
        }
        if (error) {
            reading.lines.clear();
            reading.badLine = lineNumber;
            reading.error = *error;
            return reading;
        }
        reading.lines.push_back(line);
        text.remove_prefix(lineEnd + kLineEnd.size());
    }
    return reading;
}

std::optional<std::vector<TraceLine>> readTrace(std::string_view text) {
    TraceReading reading = readTraceText(text);
    if (reading.badLine != 0) {
        return std::nullopt;
    }
    return std::move(reading.lines);
}

}  // namespace trace
