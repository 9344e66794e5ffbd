// SPDX-License-Identifier: MIT
// The trace text as a capture file: the trace's own lines read as levels with either line
// end, written back the same, and a line that is no trace line named by its number.
#include "capture/trace_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/files.h"
#include "capture_files.h"

namespace capture {
namespace {

struct TraceCase {
    const char* name;
    const char* text;
    std::vector<Level> levels;
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

class TraceTextRead : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceTextRead, GivesTheLevels) {
    const ScratchFolder folder;
    const std::string file = folder.write("trace.txt", GetParam().text);
    EXPECT_EQ(fileTypeOf(file), FileType::TraceText);
    EXPECT_EQ(readFile(file), GetParam().levels);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceTextRead,
    testing::Values(
        TraceCase{"CrLf", "1=1500\r\n0=889\r\n1=889\r\n", levelsUs(1, {1500, 889, 889})},
        TraceCase{"LfAlone", "1=1500\n0=889\n1=889\n", levelsUs(1, {1500, 889, 889})},
        TraceCase{"LastLineWithoutEnd", "0=10\r\n1=20", levelsUs(0, {10, 20})},
        TraceCase{"EqualNeighboursJoin", "1=100\r\n1=50\r\n0=10\r\n", levelsUs(1, {150, 10})},
        TraceCase{"EmptyLevelsDropped", "1=100\r\n0=0\r\n1=50\r\n0=10\r\n", levelsUs(1, {150, 10})},
        TraceCase{"BlankLineAtTheEnd", "0=10\r\n1=20\r\n\r\n", levelsUs(0, {10, 20})},
        TraceCase{"Empty", "", {}},
        // A timer that went back: the level it gives no length is gone, and the time counts
        // on from the sum.
        TraceCase{"NegativeDurationSetsTheTimeBack",
                  "1=100\r\n0=-5\r\n1=50\r\n0=10\r\n",
                  {Level{1, 0, 145'000}, Level{0, 145'000, 10'000}}},
        TraceCase{"NegativeDurationsFirst",
                  "1=-5\r\n0=-5\r\n1=20\r\n0=3\r\n",
                  {Level{1, 0, 10'000}, Level{0, 10'000, 3'000}}}),
    [](const testing::TestParamInfo<TraceCase>& param) { return std::string(param.param.name); });

TEST(TraceTextErrors, NameTheLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    };
    const Case cases[] = {
        {"a word", "1=10\r\n0=20\r\nhello\r\n", "trace.txt: line 3: not a trace line"},
        {"a level of 2", "2=10\r\n", "trace.txt: line 1: not a trace line"},
        {"a leading zero", "1=10\r\n0=0889\r\n", "trace.txt: line 2: not a trace line"},
        {"minus zero", "1=10\r\n0=-0\r\n", "trace.txt: line 2: not a trace line"},
        {"a space", "1=10\r\n0= 5\r\n", "trace.txt: line 2: not a trace line"},
        {"a duration beyond 32 bits", "1=99999999999\r\n", "trace.txt: line 1: not a trace"},
        {"after blank lines", "1=10\n\n\n0=x\n", "trace.txt: line 4: not a trace line"},
        {"a line too long", "1=10\r\n" + std::string(100, '1') + "\r\n",
         "trace.txt: line 2: longer than"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("trace.txt", c.text);
        EXPECT_TRUE(failsSaying(file, "", c.where)) << c.name;
    }
}

TEST(TraceTextWrite, RoundTripsInTheTracesOwnLines) {
    const ScratchFolder folder;
    const std::string file = folder.path("out.txt");
    const std::vector<Level> levels = levelsUs(1, {2'000'000, 889, 1778, 889, 3'000'000'000});
    {
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(file, CaptureInfo{"file", "test", 1000});
        for (const Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
    }
    // The longest level goes over two lines: a line holds at most 2^31-1 microseconds.
    EXPECT_EQ(readBytes(file),
              "1=2000000\r\n0=889\r\n1=1778\r\n0=889\r\n1=2147483647\r\n"
              "1=852516353\r\n");
    EXPECT_EQ(readFile(file), levels);
}

}  // namespace
}  // namespace capture
