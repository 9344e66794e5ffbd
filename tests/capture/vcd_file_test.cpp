// SPDX-License-Identifier: MIT
// VCD files: both layouts tools write, the timescales from 1 s to 1 ps, the variable by
// name, by place or as the first that changes, errors with their line, and the written
// plain form read back.
#include "capture/vcd_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/files.h"
#include "capture_files.h"

namespace capture {
namespace {

// The header of a file with the given timescale and variables ("wire 1 ! IR").
std::string header(const std::string& timescale, const std::vector<std::string>& variables) {
    std::string text =
        "$date today $end\n$version a tool $end\n$comment\n  any words\n$end\n"
        "$timescale " +
        timescale + " $end\n$scope module top $end\n";
    for (const std::string& variable : variables) {
        text += "$var " + variable + " $end\n";
    }
    return text + "$upscope $end\n$enddefinitions $end\n";
}

struct VcdCase {
    const char* name;
    std::string text;
    std::string channel;
    std::vector<Level> levels;
    std::int64_t resolutionNs;
};

void PrintTo(const VcdCase& c, std::ostream* os) {
    *os << c.name;
}

class VcdRead : public testing::TestWithParam<VcdCase> {};

TEST_P(VcdRead, GivesTheLevels) {
    const ScratchFolder folder;
    const std::string file = folder.write("capture.vcd", GetParam().text);
    EXPECT_EQ(fileTypeOf(file), FileType::Vcd);
    const std::unique_ptr<LevelStream> stream = openCaptureFile(file, {GetParam().channel});
    EXPECT_EQ(readAll(*stream), GetParam().levels);
    EXPECT_EQ(stream->info().resolutionNs, GetParam().resolutionNs);
}

const std::string kOneWire = header("1 us", {"wire 1 ! IR"});
const std::vector<Level> kBurstsUs = levelsUs(1, {100, 889, 889, 1778, 50});

INSTANTIATE_TEST_SUITE_P(
    Files, VcdRead,
    testing::Values(
        VcdCase{"TimesOnTheirOwnLines",
                kOneWire + "#0\n$dumpvars\n1!\n$end\n#100\n0!\n#989\n1!\n#1878\n0!\n#3656\n1!\n"
                           "#3706\n",
                "", kBurstsUs, 1000},
        VcdCase{"SigrokTimeAndValueOnOneLine",
                kOneWire + "#0 1!\n#100 0!\n#989 1!\n#1878 0!\n#3656 1!\n#3706\n", "", kBurstsUs,
                1000},
        VcdCase{"CrLfLineEnds",
                "$timescale 1 us $end\r\n$var wire 1 ! IR $end\r\n$enddefinitions $end\r\n"
                "#0\r\n1!\r\n#100\r\n0!\r\n#989\r\n1!\r\n#1878\r\n0!\r\n#3656\r\n1!\r\n#3706\r\n",
                "", kBurstsUs, 1000},
        VcdCase{"TimescaleOneSecond", header("1 s", {"wire 1 ! IR"}) + "#0 1!\n#2 0!\n#3\n", "",
                levelsUs(1, {2'000'000, 1'000'000}), 1'000'000'000},
        VcdCase{"TimescaleTenMsWithoutSpace",
                header("10ms", {"wire 1 ! IR"}) + "#0 1!\n#1 0!\n#3\n", "",
                levelsUs(1, {10'000, 20'000}), 10'000'000},
        VcdCase{"Timescale100ns", header("100 ns", {"wire 1 ! IR"}) + "#0 1!\n#1000 0!\n#8890\n",
                "", levelsUs(1, {100, 789}), 100},
        VcdCase{"TimescaleOnePs",
                header("1 ps", {"wire 1 ! IR"}) + "#0 1!\n#100000000 0!\n#988889000\n",
                "",
                {Level{1, 0, 100'000}, Level{0, 100'000, 888'889}},
                1},
        VcdCase{"SixteenMhzSigrokTimescale",
                header("1 ns", {"wire 1 ! IR"}) + "#0 1!\n#62 0!\n#125\n",
                "",
                {Level{1, 0, 62}, Level{0, 62, 63}},
                1},
        VcdCase{"ByNameWithSpaces",
                header("1 us", {"wire 1 ! D0", "wire 1 \" IR Toy IRRX"}) +
                    "#0 0! 1\"\n#10 1!\n#100 0\"\n#989 1\"\n#1000\n",
                "IR Toy IRRX", levelsUs(1, {100, 889, 11}), 1000},
        VcdCase{
            "ByPlace",
            header("1 us", {"wire 1 ! D0", "wire 1 \" D1"}) + "#0 0! 1\"\n#10 1!\n#100 0\"\n#200\n",
            "2", levelsUs(1, {100, 100}), 1000},
        VcdCase{"FirstToChangeAmongMany",
                header("1 us", {"wire 1 a D0", "reg 8 b BUS", "wire 1 c D2", "wire 1 d IR"}) +
                    "#0\n$dumpvars\n0a\nb00000000 b\n1c\n1d\n$end\n#50\nb00000001 b\n#100\n0d\n"
                    "#150\n1d\n#200\n0c\n#300\n",
                "", levelsUs(1, {100, 50, 150}), 1000},
        VcdCase{"UnknownIsALostStretch",
                kOneWire + "#0 1!\n#10 x!\n#20 0!\n#30 X!\n#40\n",
                "",
                {Level{1, 0, 10'000}, Level{0, 20'000, 10'000}},
                1000},
        VcdCase{"UnknownAtTheStartIsLost",
                kOneWire + "#0 x!\n#10 0!\n#20 z!\n#30\n",
                "",
                {Level{0, 10'000, 10'000}, Level{1, 20'000, 10'000}},
                1000},
        VcdCase{"UnknownForNoTimeLosesNothing", kOneWire + "#0 1!\n#10 x!\n0!\n#20\n", "",
                levelsUs(1, {10, 10}), 1000},
        VcdCase{"NoValueYetReadsAsIdle", kOneWire + "#0\n#100 0!\n#200\n", "",
                levelsUs(1, {100, 100}), 1000},
        VcdCase{"LaterFirstTimeIsTheStart", kOneWire + "#1000\n1!\n#1100\n0!\n#1200\n", "",
                levelsUs(1, {100, 100}), 1000}),
    [](const testing::TestParamInfo<VcdCase>& param) { return std::string(param.param.name); });

TEST(VcdErrors, NameTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string channel;
        const char* where;
    };
    const Case cases[] = {
        {"time going back", kOneWire + "#0 1!\n#100 0!\n#50 1!\n", "",
         "line 13: time 50 goes back"},
        {"a word that is no change", kOneWire + "#0 1!\nhello\n", "", "line 12: \"hello\""},
        {"a time without digits", kOneWire + "#0 1!\n#1x\n", "", "line 12: time \"#1x\""},
        {"a timescale of 3 us", header("3 us", {"wire 1 ! IR"}), "", "line 6: timescale"},
        {"a timescale in minutes", header("1 min", {"wire 1 ! IR"}), "", "line 6: timescale"},
        {"no end of the declarations", "$timescale 1 us $end\n$var wire 1 ! IR $end\n", "",
         "no $enddefinitions"},
        {"a comment without end", "$comment never ends\n", "", "$comment without $end"},
        {"no such variable", kOneWire + "#0 1!\n", "LED", "no variable \"LED\""},
        {"a vector chosen", header("1 us", {"reg 8 b BUS"}) + "#0 b0 b\n", "1", "not 1 bit wide"},
        {"no 1-bit variable", header("1 us", {"reg 8 b BUS"}) + "#0 b0 b\n", "",
         "no 1-bit variable"},
        {"a time out of range", header("1 s", {"wire 1 ! IR"}) + "#0 1!\n#99999999999\n", "",
         "line 12: time 99999999999 is out of range"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("capture.vcd", c.text);
        EXPECT_TRUE(failsSaying(file, c.channel, c.where)) << c.name;
    }
}

TEST(VcdWrite, PlainFormReadsBack) {
    const ScratchFolder folder;
    const std::string file = folder.path("out.vcd");
    const std::vector<Level> levels = levelsUs(1, {2'000, 889, 1778, 889, 100'000});
    {
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(file, CaptureInfo{"demo", "virtual remote", 1000});
        for (const Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
    }
    const std::string text = readBytes(file);
    EXPECT_NE(text.find("$timescale 1 us $end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("$enddefinitions $end\n#0\n$dumpvars\n1!\n$end\n#2000\n0!\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("#2889\n1!\n#4667\n0!\n#5556\n1!\n#105556\n")) << text;
    EXPECT_EQ(readFile(file), levels);
}

TEST(VcdWrite, LevelsShorterThanItsMicrosecondLeaveTheLaterOne) {
    const ScratchFolder folder;
    const std::string file = folder.path("out.vcd");
    const std::vector<Level> levels = {Level{1, 0, 10'000}, Level{0, 10'000, 200},
                                       Level{1, 10'200, 100}, Level{0, 10'300, 5'000}};
    {
        const std::unique_ptr<CaptureWriter> writer = createCaptureFile(file, CaptureInfo{});
        for (const Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
    }
    EXPECT_EQ(readFile(file), levelsUs(1, {10, 5}));
}

}  // namespace
}  // namespace capture
