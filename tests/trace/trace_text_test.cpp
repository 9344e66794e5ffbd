// SPDX-License-Identifier: MIT
// The trace's text: lines written by the recorder's writer read back, and text that is not
// a trace refused whole.
#include "trace/trace_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace trace {
namespace {

TEST(TraceTextTest, WrittenLinesReadBack) {
    struct Case {
        const char* name;
        std::vector<TraceLine> lines;
        const char* text;
    };
    const Case cases[] = {
        {"no line: an empty trace", {}, ""},
        {"a pause and a burst", {{1, 1500000}, {0, 889}}, "1=1500000\r\n0=889\r\n"},
        {"a zero duration", {{0, 0}}, "0=0\r\n"},
        {"the largest duration",
         {{1, std::numeric_limits<std::int32_t>::max()}},
         "1=2147483647\r\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const TraceLine& line : c.lines) {
            appendTraceLine(text, line.level, line.durationUs);
        }
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_LE(text.size(), c.lines.size() * kLongestLineChars) << c.name;
        const std::optional<std::vector<TraceLine>> read = readTrace(text);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(*read, c.lines) << c.name;
    }
}

TEST(TraceTextTest, TextThatIsNotATraceIsRefused) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"no CR LF at the end", "1=889"},
        {"LF alone", "1=889\n"},
        {"CR alone", "1=889\r"},
        {"no separator", "1889\r\n"},
        {"no duration", "1=\r\n"},
        {"no level", "=889\r\n"},
        {"a signed level", "-1=889\r\n"},
        {"a signed duration", "1=-889\r\n"},
        {"a blank before the duration", "1= 889\r\n"},
        {"a duration past 32 bits", "1=2147483648\r\n"},
        {"a good line, then a broken one", "1=889\r\n0=x\r\n"},
        {"a blank line", "1=889\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readTrace(c.text).has_value()) << c.name;
    }
}

}  // namespace
}  // namespace trace
