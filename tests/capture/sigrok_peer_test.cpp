// SPDX-License-Identifier: MIT
// sigrok-cli as the independent peer: it reads the VCD and the session Tarvik writes as the
// same samples, and what it converts between the formats Tarvik reads as the same levels.
// Skipped, with a message, where sigrok-cli is not installed (Debian: sigrok-cli).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/session_zip.h"
#include "capture_files.h"

namespace capture {
namespace {

constexpr std::int64_t kNsPerSample = 1000;  // sigrok reads a "1 us" VCD at 1 MHz

bool run(const std::string& command) {
    return std::system((command + " 2>&1").c_str()) == 0;
}

class SigrokPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!run("sigrok-cli --version >/dev/null")) {
            GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli): the peer "
                            "checks are skipped";
        }
    }

    std::string write(const std::string& name, const std::vector<Level>& levels) const {
        const std::string file = folder_.path(name);
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(file, CaptureInfo{"test", "IR", kNsPerSample});
        for (const Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
        return file;
    }

    // The levels of channel IR as sigrok-cli's "bits" output shows its samples.
    std::vector<Level> sigrokLevels(const std::string& file) const {
        const std::string bits = folder_.path("bits.txt");
        EXPECT_TRUE(run("sigrok-cli -i '" + file + "' -O bits -o '" + bits + "'"));
        std::ifstream in(bits);
        std::string line;
        std::string samples;
        while (std::getline(in, line)) {
            if (line.starts_with("IR:")) {
                for (const char c : line.substr(3)) {
                    if (c == '0' || c == '1') {
                        samples.push_back(c);
                    }
                }
            }
        }
        std::vector<Level> levels;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto level = static_cast<std::int16_t>(samples[i] - '0');
            if (!levels.empty() && levels.back().level == level) {
                levels.back().lengthNs += kNsPerSample;
            } else {
                levels.push_back(
                    Level{level, static_cast<std::int64_t>(i) * kNsPerSample, kNsPerSample});
            }
        }
        return levels;
    }

    ScratchFolder folder_;
};

// A press of RC-5 key 12 on address 5, as a receiver gives it, and a pause after.
const std::vector<Level> kFrame =
    levelsUs(1, {2000, 889, 889, 1778, 889, 889, 889, 889, 1778, 1778, 889, 889, 1778, 50000});

TEST_F(SigrokPeer, ReadsTheSessionTarvikWrites) {
    EXPECT_EQ(sigrokLevels(write("tarvik.sr", kFrame)), kFrame);
}

TEST_F(SigrokPeer, ReadsTheVcdTarvikWrites) {
    EXPECT_EQ(sigrokLevels(write("tarvik.vcd", kFrame)), kFrame);
}

// Seconds of one level fill whole chunks, each written once deflated for all: sigrok-cli reads
// the samples of the session as its VCD of them shows, the same levels as Tarvik writes.
TEST_F(SigrokPeer, ReadsASessionOfWholeChunksOfOneLevel) {
    std::vector<Level> levels = levelsUs(0, {9'000'000});  // a burst held 9 s
    for (const Level& level : kFrame) {
        levels.push_back(Level{level.level, level.startNs + 9'000'000'000, level.lengthNs});
    }
    levels.back().lengthNs += 5'000'000'000;
    const std::string sr = write("long.sr", levels);
    const std::string exported = folder_.path("long.vcd");
    ASSERT_TRUE(run("sigrok-cli -i '" + sr + "' -O vcd -o '" + exported + "'"));
    EXPECT_EQ(readFile(exported), levels);
    EXPECT_EQ(readFile(sr), levels);
}

TEST_F(SigrokPeer, ItsConversionsReadTheSameInTarvik) {
    const std::string vcd = write("tarvik.vcd", kFrame);
    const std::string sr = write("tarvik.sr", kFrame);
    const std::string converted = folder_.path("converted.sr");
    const std::string exported = folder_.path("exported.vcd");
    ASSERT_TRUE(run("sigrok-cli -i '" + vcd + "' -o '" + converted + "'"));
    ASSERT_TRUE(run("sigrok-cli -i '" + sr + "' -O vcd -o '" + exported + "'"));
    EXPECT_EQ(readFile(converted), kFrame);
    EXPECT_EQ(readFile(exported), kFrame);  // sigrok's layout: "#t v!" on one line
}

TEST_F(SigrokPeer, ItsEightChannelSessionGivesTheReceiverOnProbe7) {
    // Eight wires as an IR Toy's capture names them; only the receiver changes.
    std::string text = "$timescale 1 us $end\n$scope module top $end\n";
    const char ids[] = "abcdefgh";
    for (int i = 0; i < 8; ++i) {
        text += std::string("$var wire 1 ") + ids[i] +
                (i == 6 ? " IRRX" : " D" + std::to_string(i)) + " $end\n";
    }
    text += "$upscope $end\n$enddefinitions $end\n#0\n";
    for (int i = 0; i < 8; ++i) {
        text += std::string(i == 0 ? "1" : "0") + ids[i] + "\n";
    }
    for (const Level& level : kFrame) {
        text += "#" + std::to_string(level.startNs / kNsPerSample) + "\n" +
                std::to_string(level.level) + "g\n";
    }
    const Level& last = kFrame.back();
    text += "#" + std::to_string((last.startNs + last.lengthNs) / kNsPerSample) + "\n";
    const std::string vcd = folder_.write("eight.vcd", text);
    const std::string sr = folder_.path("eight.sr");
    ASSERT_TRUE(run("sigrok-cli -i '" + vcd + "' -o '" + sr + "'"));
    EXPECT_EQ(readFile(vcd), kFrame);
    EXPECT_EQ(readFile(sr), kFrame);
    EXPECT_EQ(readFile(sr, "IRRX"), kFrame);
    EXPECT_EQ(readFile(sr, "7"), kFrame);
}

// sigrok-cli writes a zip entry per data packet of its driver: 4 KiB entries, about a
// thousand for 4 s at 1 MHz. Its own VCD of the session gives the same levels.
TEST_F(SigrokPeer, ItsSessionOfAThousandEntriesReadsAsItsOwnVcd) {
    const std::string sr = folder_.path("demo.sr");
    const std::string vcd = folder_.path("demo.vcd");
    ASSERT_TRUE(
        run("timeout 60 sigrok-cli -d demo --channels D0 --config samplerate=1M "
            "--samples 4000000 -o '" +
            sr + "' >/dev/null"));
    ASSERT_TRUE(run("timeout 60 sigrok-cli -i '" + sr + "' -O vcd -o '" + vcd + "'"));
    SessionZip zip(sr, OpenOptions{});
    EXPECT_GT(zip.sampleEntries("logic-1", 1).size(), 900U);
    const std::vector<Level> levels = readFile(sr, "D0");
    EXPECT_GT(levels.size(), 100'000U);
    EXPECT_EQ(levels.back().startNs + levels.back().lengthNs, 4'000'000'000);
    EXPECT_EQ(levels, readFile(vcd));
}

}  // namespace
}  // namespace capture
