// SPDX-License-Identifier: MIT
// mode2 text: the forms mode2, ir-ctl and a hand may write read into levels, the lines it
// refuses, how a file is told to be mode2 text, and the writer's lines read back the same,
// lost stretches and levels longer than the kernel's largest value among them.
#include "capture/mode2_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/files.h"
#include "capture_files.h"

namespace capture {
namespace {

constexpr std::int64_t kUs = 1'000;

TEST(Mode2Text, ReadsEveryForm) {
    constexpr std::int64_t kOverflowUs = 16'777'215;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {"ir-ctl --mode2: the last burst closed by a timeout",
         "pulse 9008\nspace 4504\npulse 563\ntimeout 20000\n",
         {{0, 0, 9'008 * kUs},
          {1, 9'008 * kUs, 4'504 * kUs},
          {0, 13'512 * kUs, 563 * kUs},
          {1, 14'075 * kUs, 20'000 * kUs}}},
        {"ir-ctl -r: runs, a message a line, spaces joined across lines",
         "+889 -889 +1778 -125000\n-80000 +889 -125000\n",
         {{0, 0, 889 * kUs},
          {1, 889 * kUs, 889 * kUs},
          {0, 1'778 * kUs, 1'778 * kUs},
          {1, 3'556 * kUs, 205'000 * kUs},
          {0, 208'556 * kUs, 889 * kUs},
          {1, 209'445 * kUs, 125'000 * kUs}}},
        {"values without a sign alternate, a pulse first",
         "889 889\n1778 -100 200\n",
         {{0, 0, 889 * kUs},
          {1, 889 * kUs, 889 * kUs},
          {0, 1'778 * kUs, 1'778 * kUs},
          {1, 3'556 * kUs, 100 * kUs},
          {0, 3'656 * kUs, 200 * kUs}}},
        {"mode2's headers, comments, blank lines and CR LF",
         "Using driver default on device /dev/lirc0\r\nTrying device: /dev/lirc0\r\n# a "
         "remote\r\n\r\nspace 16777215\r\n  pulse 9000 \r\nspace 2250\r\npulse 560\r\n",
         {{1, 0, 16'777'215 * kUs},
          {0, 16'777'215 * kUs, 9'000 * kUs},
          {1, 16'786'215 * kUs, 2'250 * kUs},
          {0, 16'788'465 * kUs, 560 * kUs}}},
        {"a carrier stated is no level",
         "carrier 36000\npulse 940\nfrequency 36000\nspace 860\npulse 1790\n",
         {{0, 0, 940 * kUs}, {1, 940 * kUs, 860 * kUs}, {0, 1'800 * kUs, 1'790 * kUs}}},
        {"an overflow of a given length is a lost stretch",
         "pulse 500\nspace 300\noverflow 2000\nspace 100\npulse 100\n",
         {{0, 0, 500 * kUs},
          {1, 500 * kUs, 300 * kUs},
          {1, 2'800 * kUs, 100 * kUs},
          {0, 2'900 * kUs, 100 * kUs}}},
        {"an overflow alone: the kernel's value",
         "pulse 500\noverflow\npulse 100\n",
         {{0, 0, 500 * kUs}, {0, (500 + kOverflowUs) * kUs, 100 * kUs}}},
        {"empty values and pulses after pulses join",
         "pulse 100\npulse 0\npulse 50\nspace 0\nspace 7\n",
         {{0, 0, 150 * kUs}, {1, 150 * kUs, 7 * kUs}}},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("signal.mode2", c.text);
        EXPECT_EQ(fileTypeOf(file), FileType::Mode2Text) << c.name;
        EXPECT_EQ(readFile(file), c.levels) << c.name;
    }
}

TEST(Mode2Text, RefusesWithTheLineAndWhy) {
    const std::string notMode2 =
        "not a mode2 line (\"pulse N\", \"space N\", \"timeout N\" or a run of +N -N values)";
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a pulse without its value", "pulse 100\npulse\n", "line 2: " + notMode2},
        {"a negative pulse", "pulse -100\n", "line 1: " + notMode2},
        {"a value too long to be a signal's", "space 100\npulse 99999999999\n",
         "line 2: " + notMode2},
        {"a word in a run", "+100 -200 +x\n", "line 1: " + notMode2},
        {"two values after a keyword", "pulse 100 200\n", "line 1: " + notMode2},
        {"a scancode for ir-ctl to encode", "pulse 100\nscancode nec:0x4012\n",
         "line 2: a scancode to be encoded, not pulses and spaces"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        EXPECT_TRUE(failsSaying(folder.write("bad.mode2", c.text), "", c.error)) << c.name;
    }
}

TEST(Mode2Text, ToldByContentThenByName) {
    const std::string longRun = [] {
        std::string run = "+9008 -4504";
        while (run.size() < 400) {
            run += " +563 -1689";
        }
        return run + "\n";
    }();
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        FileType type;
    };
    const Case cases[] = {
        {"mode2 lines named .txt", "capture.txt", "pulse 9000\nspace 4500\n", FileType::Mode2Text},
        {"after mode2's header", "capture.log",
         "Using driver default on device /dev/lirc0\nspace 30000\n", FileType::Mode2Text},
        {"a run longer than the first bytes looked at", "capture.bin", longRun,
         FileType::Mode2Text},
        {"a timeout first", "x", "timeout 125000\n", FileType::Mode2Text},
        {"bare numbers tell only by the name", "capture.mode2", "889 889\n", FileType::Mode2Text},
        {"trace lines named .mode2", "capture.mode2", "1=100\r\n0=889\r\n", FileType::TraceText},
        {"an empty .MODE2", "capture.MODE2", "", FileType::Mode2Text},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        EXPECT_EQ(fileTypeOf(folder.write(c.file, c.bytes)), c.type) << c.name;
    }
    const ScratchFolder folder;
    EXPECT_THROW(fileTypeOf(folder.write("numbers.bin", "889 889\n")), ReadError);
}

TEST(Mode2Text, WrittenAndReadBack) {
    struct Case {
        const char* name;
        std::vector<Level> levels;
        std::string text;
    };
    const Case cases[] = {
        {"a frame", levelsUs(1, {30'000, 889, 889, 1'778}),
         "space 30000\npulse 889\nspace 889\npulse 1778\n"},
        {"a lost stretch as an overflow of its length",
         {{1, 0, 1'000 * kUs},
          {0, 1'000 * kUs, 500 * kUs},
          {1, 9'500 * kUs, 700 * kUs},
          {0, 10'200 * kUs, 300 * kUs}},
         "space 1000\npulse 500\noverflow 8000\nspace 700\npulse 300\n"},
        {"a level longer than the kernel's largest value on two lines",
         {{1, 0, 20'000'000 * kUs}, {0, 20'000'000 * kUs, 560 * kUs}},
         "space 16777215\nspace 3222785\npulse 560\n"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.path("out.mode2");
        {
            const std::unique_ptr<CaptureWriter> writer =
                createCaptureFile(file, CaptureInfo{"test", "IR", 1'000});
            for (const Level& level : c.levels) {
                writer->append(level);
            }
            writer->commit();
        }
        EXPECT_EQ(readBytes(file), c.text) << c.name;
        EXPECT_EQ(readFile(file), c.levels) << c.name;
    }
}

TEST(Mode2Text, AnUnfinishedSaveLeavesTheOldFile) {
    const ScratchFolder folder;
    const std::string file = folder.write("old.mode2", "pulse 100\n");
    {
        const std::unique_ptr<CaptureWriter> writer = createCaptureFile(file, CaptureInfo{});
        writer->append(Level{0, 0, 5'000 * kUs});
    }
    EXPECT_EQ(readBytes(file), "pulse 100\n");
}

}  // namespace
}  // namespace capture
