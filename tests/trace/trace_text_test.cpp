// SPDX-License-Identifier: MIT
// The trace's text: lines written by the recorder's writer read back, and text that is not
// a trace refused whole.
#include "trace/trace_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace trace {
namespace {

// Pushes lines through appendTraceLine and back through readTrace and readTraceText, which must
// agree on what a trace is. Fixed rows pin the exact text in both directions and the number of the
// first bad line; the last test then mutates written traces and writes again whatever the reader
// took. The tests share no state, and badLine 0 stands for a text that was taken.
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
        {"a timer that went back a microsecond", {{0, -1}}, "0=-1\r\n"},
        {"the smallest duration",
         {{1, std::numeric_limits<std::int32_t>::min()}},
         "1=-2147483648\r\n"},
        {"a change too short to be read twice: the same level again",
         {{1, 5000}, {1, 3}, {0, 889}},
         "1=5000\r\n1=3\r\n0=889\r\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const TraceLine& line : c.lines) {
            appendTraceLine(text, line.level, line.durationUs);
        }
        EXPECT_EQ(text, c.text) << c.name;
        // The longest row here is "1=-2147483648\r\n" with 15 characters, so the bound per line
        // has to leave room for the minus sign and for CR LF. The empty trace checks 0 against 0.
        EXPECT_LE(text.size(), c.lines.size() * kLongestLineChars) << c.name;
        const std::optional<std::vector<TraceLine>> read = readTrace(text);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(*read, c.lines) << c.name;
        // Both readers get the same text, so that the optional form and the form with an error
        // position cannot drift apart.
        const TraceReading reading = readTraceText(text);
        EXPECT_EQ(reading.badLine, 0u) << c.name << ": " << reading.error;
        EXPECT_EQ(reading.lines, c.lines) << c.name;
    }
}

// The port library gives 0 and 1 only; whatever else reaches the writer must still make a
// text that the reader takes.
TEST(TraceTextTest, AnyLevelButZeroIsWrittenAsTheIdleLevel) {
    std::string text;
    for (const std::int16_t level : {std::int16_t{2}, std::int16_t{-1}, std::int16_t{32767}}) {
        appendTraceLine(text, level, 889);
    }
    appendTraceLine(text, 0, 889);
    // 2, -1 and 32767 all come out as 1, and only 0 stays 0.
    EXPECT_EQ(text, "1=889\r\n1=889\r\n1=889\r\n0=889\r\n");
    EXPECT_TRUE(readTrace(text).has_value());
}

// Every line the writer cannot write is refused, with the number of the first such line.
TEST(TraceTextTest, TextThatIsNotATraceIsRefusedWithItsLineNumber) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t badLine;
    };
    const Case cases[] = {
        {"no CR LF at the end", "1=889", 1},
        {"LF alone", "1=889\n", 1},
        {"CR alone", "1=889\r", 1},
        {"LF alone before a good line", "1=889\n0=889\r\n", 1},
        {"no separator", "1889\r\n", 1},
        {"no duration", "1=\r\n", 1},
        {"no level", "=889\r\n", 1},
        {"a signed level", "-1=889\r\n", 1},
        {"level 2", "2=889\r\n", 1},
        {"level 32767", "32767=889\r\n", 1},
        {"a level with a leading zero", "01=889\r\n", 1},
        {"a duration with a leading zero", "1=0889\r\n", 1},
        {"a zero duration written as two zeros", "1=00\r\n", 1},
        {"minus zero", "1=-0\r\n", 1},
        {"minus with a leading zero", "1=-05\r\n", 1},
        {"a plus sign", "1=+889\r\n", 1},
        {"a minus sign alone", "1=-\r\n", 1},
        {"a blank before the duration", "1= 889\r\n", 1},
        {"a blank after the duration", "1=889 \r\n", 1},
        {"a duration past 32 bits", "1=2147483648\r\n", 1},
        {"a negative duration past 32 bits", "1=-2147483649\r\n", 1},
        {"a good line, then a broken one", "1=889\r\n0=x\r\n", 2},
        {"a blank line", "1=889\r\n\r\n", 2},
        {"a NUL byte in the third line", std::string("1=889\r\n0=889\r\n1=8\0", 18) + "9\r\n", 3},
        {"an unfinished last line", "1=889\r\n0=889\r\n1=8", 3},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readTrace(c.text).has_value()) << c.name;
        const TraceReading reading = readTraceText(c.text);
        EXPECT_EQ(reading.badLine, c.badLine) << c.name;
        EXPECT_FALSE(reading.error.empty()) << c.name;
        // Good lines before the broken one are not handed out either: a refused text gives no
        // lines at all.
        EXPECT_TRUE(reading.lines.empty()) << c.name;
    }
}

// The reader takes exactly what the writer writes: any text that it takes is the text the
// writer makes of the lines read, and any text it refuses names a line that exists. Texts
// are written traces with bytes changed, inserted and removed, from a fixed seed.
TEST(TraceTextTest, WhatTheReaderTakesIsExactlyWhatTheWriterWrites) {
    std::mt19937 random(20261224);
    std::string alphabet = "0123456789=-+\r\n \tx";
    // The NUL is added separately, since initialising from a literal would stop at it.
    alphabet.push_back('\0');
    std::uniform_int_distribution<int> anyLevel(0, 1);
    std::uniform_int_distribution<std::int32_t> anyDuration(
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    // Short durations make short lines, where a changed byte more often hits the level, the
    // separator or the line end than one digit among many.
    std::uniform_int_distribution<std::int32_t> shortDuration(-2, 2'000);
    std::uniform_int_distribution<std::size_t> anyChar(0, alphabet.size() - 1);
    int taken = 0;
    int refused = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        // Round 7 shows the mix: 7 % 6 = 1 line with a short duration, as the round is odd, then 7
        // % 4 = 3 changes, which are one replacement, one insertion and one removal. Every fourth
        // round changes nothing, so its text must be taken.
        const int lines = round % 6;
        for (int i = 0; i < lines; ++i) {
            appendTraceLine(text, static_cast<std::int16_t>(anyLevel(random)),
                            round % 2 == 0 ? anyDuration(random) : shortDuration(random));
        }
        const int changes = round % 4;
        // Rounds without lines have an empty text, for which size() - 1 would wrap around to a
        // huge index.
        for (int i = 0; i < changes && !text.empty(); ++i) {
            // The position is drawn anew for each change because insertions and removals alter the
            // length.
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            switch (i % 3) {
                case 0:
                    text[at] = alphabet[anyChar(random)];
                    break;
                case 1:
                    text.insert(at, 1, alphabet[anyChar(random)]);
                    break;
                default:
                    text.erase(at, 1);
                    break;
            }
        }
        const TraceReading reading = readTraceText(text);
        if (reading.badLine == 0) {
            std::string written;
            for (const TraceLine& line : reading.lines) {
                appendTraceLine(written, line.level, line.durationUs);
            }
            // This catches a reader that is too lenient: if it took "01=5\r\n", the writer would
            // give "1=5\r\n" and the texts would differ.
            ASSERT_EQ(written, text) << "taken, but not as the writer writes it";
            ++taken;
        } else {
            // Counts each LF and adds one for a tail without LF: "1=889\r\n1=8" has 1 + 1 = 2
            // lines. An empty text would count as one.
            const auto lineCount =
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                         (text.empty() || text.back() != '\n' ? 1 : 0));
            ASSERT_LE(reading.badLine, lineCount) << "refused at a line past the text";
            ++refused;
        }
    }
    // Both kinds came up, so that each side of the rule was tried.
    EXPECT_GT(taken, 1'000);
    EXPECT_GT(refused, 1'000);
}

}  // namespace
}  // namespace trace
