// SPDX-License-Identifier: MIT
// The RC-5 frame reader against the window's decoder on the same line: the same fields
// across the timings a remote and receiver show, error marks where the decoder sets them,
// and no frame where the start pattern fails or the burst lies inside a signal.
#include "protocols/rc5_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/capture_levels.h"
#include "portlines/sim_port.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;
using protocols::readRc5;
using tarvik_test::levelsOf;

constexpr double kLeadingIdleUs = 10'000.0;
constexpr double kTailIdleUs = 60'000.0;

portlines::Timeline frameLine(const rc5::Frame& frame, const rc5::EncoderTiming& timing) {
    portlines::Timeline line = rc5::encodeFrame(frame, timing, kLeadingIdleUs);
    line.add(kIdleLevel, kTailIdleUs);
    return line;
}

// What the window shows for the same line.
rc5::FrameResult windowReads(const portlines::Timeline& line) {
    portlines::SimPort port(line);
    port.setLogging(false);
    rc5::FrameResult result;
    rc5::RC5(port, result);
    return result;
}

std::vector<protocols::Field> row(const protocols::Frame& frame, int number) {
    std::vector<protocols::Field> fields;
    for (const protocols::Field& field : frame.fields) {
        if (field.row == number) {
            fields.push_back(field);
        }
    }
    return fields;
}

struct TimingCase {
    const char* name;
    double halfBitFactor;
    double wideningUs;
    double jitterUs;
};

void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << c.name;
}

class Rc5ReaderTiming : public testing::TestWithParam<TimingCase> {};

// Across the range where the decoder reads every frame right, the reader gives the frame as
// sent and as the window reads it, without error marks, and its fields in order.
TEST_P(Rc5ReaderTiming, ReadsEveryCommandAsTheWindowDoes) {
    const TimingCase& c = GetParam();
    rc5::EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * c.halfBitFactor;
    timing.burstWideningUs = c.wideningUs;
    for (const std::int16_t adr :
         {std::int16_t{0}, std::int16_t{5}, std::int16_t{21}, std::int16_t{31}}) {
        for (std::int16_t cmd = 0; cmd < 64; cmd = static_cast<std::int16_t>(cmd + 1)) {
            const rc5::Frame sent{static_cast<std::int16_t>(cmd % 2), adr, cmd};
            timing.seed = static_cast<std::uint32_t>(adr * 64 + cmd + 1);
            const portlines::Timeline line = frameLine(sent, timing);
            const std::vector<capture::Level> levels = levelsOf(line);
            ASSERT_EQ(windowReads(line), sent) << "outside the decoder's range";

            const auto read = readRc5(levels, 1);
            ASSERT_TRUE(read.has_value()) << adr << "/" << cmd;
            const protocols::Frame& frame = read->frame;
            EXPECT_EQ(frame.protocol, "RC-5");
            EXPECT_EQ(frame.toggle, sent.Ctr);
            EXPECT_EQ(frame.address, static_cast<std::uint32_t>(adr));
            EXPECT_EQ(frame.command, static_cast<std::uint32_t>(cmd));
            EXPECT_TRUE(frame.errors.empty()) << frame.errors.front().what;
            EXPECT_EQ(frame.startNs, levels[1].startNs);
            // The frame ends within a quarter bit of its last bit's nominal end.
            const double endUs = kLeadingIdleUs + 27.0 * timing.halfBitUs;
            EXPECT_NEAR(static_cast<double>(frame.endNs) / 1'000.0, endUs,
                        rc5::kQuarterBitUs + std::abs(c.wideningUs) + c.jitterUs);
            EXPECT_GE(read->levelsUsed, 13u);

            const auto fields = row(frame, 1);
            ASSERT_EQ(fields.size(), 4u);
            EXPECT_EQ(fields[0].name, "start");
            EXPECT_EQ(fields[1].name, "toggle");
            EXPECT_EQ(fields[1].value, static_cast<std::uint32_t>(sent.Ctr));
            EXPECT_EQ(fields[2].name, "address");
            EXPECT_EQ(fields[2].value, static_cast<std::uint32_t>(adr));
            EXPECT_EQ(fields[3].name, "command");
            EXPECT_EQ(fields[3].value, static_cast<std::uint32_t>(cmd));
            const auto halves = row(frame, 0);
            ASSERT_EQ(halves.size(), 27u);  // the receiver misses start bit 1's first half
            for (std::size_t i = 1; i < halves.size(); ++i) {
                EXPECT_EQ(halves[i].startNs, halves[i - 1].endNs);
                EXPECT_LT(halves[i].startNs, halves[i].endNs);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RemoteAndReceiver, Rc5ReaderTiming,
                         testing::Values(TimingCase{"Nominal", 1.0, 0.0, 0.0},
                                         TimingCase{"DemoRemote", 1.02, 40.0, 0.0},
                                         TimingCase{"SlowHalfBit", 1.08, 0.0, 0.0},
                                         TimingCase{"FastHalfBit", 0.92, 0.0, 0.0},
                                         TimingCase{"WideBursts", 1.0, 160.0, 0.0},
                                         TimingCase{"NarrowBursts", 1.0, -130.0, 0.0},
                                         TimingCase{"Jitter", 1.0, 40.0, 60.0}),
                         [](const testing::TestParamInfo<TimingCase>& param) {
                             return std::string(param.param.name);
                         });

// A level stretched inside the command: the window marks the frame, and the reader puts an
// error mark after the stretched level, naming what the window shows.
TEST(Rc5Reader, MarksWhereTheDecoderFoundTheFrameWrong) {
    const rc5::Frame sent{1, 5, 12};
    const portlines::Timeline line = frameLine(sent, {});
    std::vector<capture::Level> levels = levelsOf(line);
    const std::size_t stretched = 15;
    ASSERT_LT(stretched + 1, levels.size());
    levels[stretched].lengthNs += 700'000;
    for (std::size_t i = stretched + 1; i < levels.size(); ++i) {
        levels[i].startNs += 700'000;
    }
    portlines::Timeline broken;
    for (const capture::Level& level : levels) {
        broken.add(level.level, static_cast<double>(level.lengthNs) / 1'000.0);
    }
    const rc5::FrameResult window = windowReads(broken);
    ASSERT_TRUE(window.Ctr < 0 || window.Adr < 0 || window.Dat < 0);

    const auto read = readRc5(levels, 1);
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->frame.errors.empty());
    const protocols::ErrorMark& mark = read->frame.errors.front();
    EXPECT_GE(mark.atNs, levels[stretched].startNs);
    EXPECT_LE(mark.atNs, read->frame.endNs);
    EXPECT_NE(read->frame.errors.back().what.find(rc5::resultLine(window)), std::string::npos)
        << read->frame.errors.back().what;
}

// Halves of a Manchester frame as the receiver shows them, from start bit 1's second half.
std::vector<capture::Level> manchester(const std::vector<int>& bits, double halfBitUs) {
    std::vector<capture::Level> levels;
    tarvik_test::appendLevel(levels, kIdleLevel, 10'000'000);
    const auto halfNs = static_cast<std::int64_t>(halfBitUs * 1'000.0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::int16_t first = bits[i] == 1 ? kIdleLevel : kBurstLevel;
        const std::int16_t second = bits[i] == 1 ? kBurstLevel : kIdleLevel;
        if (i > 0) {
            tarvik_test::appendLevel(levels, first, halfNs);
        }
        tarvik_test::appendLevel(levels, second, halfNs);
    }
    tarvik_test::appendLevel(levels, kIdleLevel, 60'000'000);
    return levels;
}

TEST(Rc5Reader, ReadsNoFrameWhereTheStartPatternFails) {
    // RC-5X: the second start bit is 0, which this decoder's start pattern refuses.
    const std::vector<int> extended{1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0};
    const auto levels = manchester(extended, rc5::kNominalHalfBitUs);
    ASSERT_EQ(levels[1].level, kBurstLevel);
    EXPECT_FALSE(readRc5(levels, 1).has_value());
    // A glitch of 100 µs is no first burst either.
    std::vector<capture::Level> glitch;
    tarvik_test::appendLevel(glitch, kIdleLevel, 10'000'000);
    tarvik_test::appendLevel(glitch, kBurstLevel, 100'000);
    tarvik_test::appendLevel(glitch, kIdleLevel, 60'000'000);
    EXPECT_FALSE(readRc5(glitch, 1).has_value());
}

TEST(Rc5Reader, ReadsNoFrameFromABurstInsideASignal) {
    const portlines::Timeline line = frameLine(rc5::Frame{0, 5, 12}, {});
    const std::vector<capture::Level> levels = levelsOf(line);
    for (std::size_t i = 3; i < levels.size(); i += 2) {
        ASSERT_EQ(levels[i].level, kBurstLevel);
        if (levels[i - 1].lengthNs < 3'000'000) {
            EXPECT_FALSE(readRc5(levels, i).has_value()) << "burst " << i;
        }
    }
    // Not a burst, or past the end.
    EXPECT_FALSE(readRc5(levels, 0).has_value());
    EXPECT_FALSE(readRc5(levels, levels.size()).has_value());
}

// A capture that begins with the first burst (a logic analyser triggered on it).
TEST(Rc5Reader, ReadsAFrameAtTheStartOfACapture) {
    const portlines::Timeline line = frameLine(rc5::Frame{1, 31, 63}, {});
    std::vector<capture::Level> levels = levelsOf(line);
    levels.erase(levels.begin());
    const auto read = readRc5(levels, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->frame.address, 31u);
    EXPECT_EQ(read->frame.command, 63u);
    EXPECT_EQ(read->frame.toggle, 1);
}

}  // namespace
