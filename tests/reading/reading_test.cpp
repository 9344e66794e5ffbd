// SPDX-License-Identifier: MIT
// The one reading: what it makes of a clean line, a line with the carrier in its bursts and
// a line resting at 0, file by file and live; the same presses however the levels come in
// blocks, or held whole in memory; and the words it counts and names a carrier with.
#include "reading/reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/encoders.h"
#include "protocols/protocols.h"
#include "rc5/protocol.h"
#include "support/capture_levels.h"

namespace reading {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// An RC-5 key held for two frames and a NEC key with a repeat code.
std::vector<capture::Level> twoRemotes() {
    protocols::LevelWriter w;
    w.idle(100 * kMs);
    for (int i = 0; i < 2; ++i) {
        const std::int64_t startNs = w.nowNs();
        protocols::appendRc5x(w, 1, 5, 12);
        w.idle(startNs + rc5::kRepeatPeriodNs - w.nowNs());
    }
    w.idle(150 * kMs);
    for (int i = 0; i < 2; ++i) {
        const std::int64_t startNs = w.nowNs();
        i == 0 ? protocols::appendNec(w, 0x40, 0x12) : protocols::appendNecRepeat(w);
        w.idle(startNs + protocols::rowNamed("NEC")->repeat.periodNs - w.nowNs());
    }
    w.idle(300 * kMs);
    return w.levels();
}

// A press as one line: "RC-5 5/12 r1 e0" (protocol, address/command, repeats, error marks).
std::string pressLine(const protocols::KeyPress& press) {
    return press.protocol + " " + std::to_string(press.address) + "/" +
           std::to_string(press.command) + " r" + std::to_string(press.repeats) + " e" +
           std::to_string(press.errors.size());
}

// The presses as one line each, and the summary's counts.
struct Read {
    std::vector<std::string> presses;
    Summary summary;
};

Read readInBlocks(const std::vector<capture::Level>& levels, const Setup& setup,
                  std::size_t block) {
    Reading reading(setup);
    Read read;
    const auto take = [&] {
        for (const protocols::KeyPress& press : reading.takePresses()) {
            read.presses.push_back(pressLine(press));
        }
    };
    for (std::size_t at = 0; at < levels.size(); at += block) {
        const std::size_t end = std::min(levels.size(), at + block);
        reading.add(std::span<const capture::Level>(levels).subspan(at, end - at));
        take();
    }
    reading.finish();
    take();
    read.summary = reading.summary();
    return read;
}

const std::vector<std::string> kTwoPresses{"RC-5 5/12 r1 e0", "NEC 64/18 r1 e0"};

TEST(ReadingTest, ReadsEachKindOfLine) {
    const std::vector<capture::Level> clean = twoRemotes();
    const std::vector<capture::Level> carried =
        tarvik_test::withCarrier(clean, 1e9 / 36'000.0, 1e9 / 36'000.0 / 4.0, 1'000.0);
    struct Case {
        const char* name;
        std::vector<capture::Level> levels;
        bool carrierPossible;
        std::vector<std::string> presses;
        bool carrier;
        std::optional<bool> turned;
        std::uint64_t levelsRead;  // as the protocols read them
    };
    const Case cases[] = {
        {"a clean file", clean, true, kTwoPresses, false, false, clean.size()},
        {"a clean live line", clean, false, kTwoPresses, false, false, clean.size()},
        {"the carrier in a file", carried, true, kTwoPresses, true, false, clean.size()},
        {"a line resting at 0", tarvik_test::inverted(clean), true, kTwoPresses, false, true,
         clean.size()},
        {"the carrier in a line resting at 0", tarvik_test::inverted(carried), true, kTwoPresses,
         true, true, clean.size()},
    };
    for (const Case& c : cases) {
        const Read read = readInBlocks(c.levels, {c.carrierPossible, false}, 4'096);
        EXPECT_EQ(read.presses, c.presses) << c.name;
        if (c.carrierPossible) {
            // Held whole in memory (a remote file's raw key), it reads as the file does.
            std::vector<std::string> whole;
            for (const protocols::KeyPress& press : keyPressesOf(c.levels)) {
                whole.push_back(pressLine(press));
            }
            EXPECT_EQ(whole, c.presses) << c.name << ", held in memory";
        }
        EXPECT_EQ(read.summary.carrier.present, c.carrier) << c.name;
        EXPECT_EQ(read.summary.turned, c.turned) << c.name;
        EXPECT_EQ(read.summary.recordedLevels, c.levels.size()) << c.name;
        EXPECT_EQ(read.summary.levels, c.levelsRead) << c.name;
        EXPECT_EQ(read.summary.presses, c.presses.size()) << c.name;
        EXPECT_EQ(read.summary.endNs, clean.back().startNs + clean.back().lengthNs) << c.name;
        if (c.carrier) {
            EXPECT_NEAR(read.summary.carrier.frequencyHz, 36'000.0, 100.0) << c.name;
            EXPECT_NEAR(read.summary.carrier.dutyCycle, 0.25, 0.02) << c.name;
        }
    }
}

// Live, the receiver has taken the carrier out: pulses would be read as they are, not as the
// bursts they make.
TEST(ReadingTest, ALiveLineIsReadAsItComes) {
    const std::vector<capture::Level> carried =
        tarvik_test::withCarrier(twoRemotes(), 1e9 / 36'000.0, 1e9 / 36'000.0 / 4.0, 1'000.0);
    const Read read = readInBlocks(carried, {false, false}, 4'096);
    EXPECT_FALSE(read.summary.carrier.present);
    EXPECT_EQ(read.summary.levels, carried.size());
    EXPECT_NE(read.presses, kTwoPresses);
}

TEST(ReadingTest, GivesTheSamePressesHoweverTheLevelsComeInBlocks) {
    const std::vector<capture::Level> carried =
        tarvik_test::withCarrier(twoRemotes(), 1e9 / 38'000.0, 1e9 / 38'000.0 / 3.0, 125.0);
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{4'096}, carried.size()}) {
        EXPECT_EQ(readInBlocks(carried, {true, false}, block).presses, kTwoPresses) << block;
    }
}

// The levels as decoded come out beside the presses: the carrier merged, the right way up.
TEST(ReadingTest, HandsOutTheLevelsAsDecoded) {
    const std::vector<capture::Level> clean = twoRemotes();
    Reading reading({true, true});
    reading.add(tarvik_test::inverted(
        tarvik_test::withCarrier(clean, 1e9 / 36'000.0, 1e9 / 36'000.0 / 4.0, 1'000.0)));
    reading.finish();
    const std::vector<capture::Level> decoded = reading.takeDecoded();
    ASSERT_EQ(decoded.size(), clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        EXPECT_EQ(decoded[i].level, clean[i].level) << i;
        // A merged burst reaches to the end of its last carrier period.
        EXPECT_NEAR(static_cast<double>(decoded[i].startNs), static_cast<double>(clean[i].startNs),
                    30'000.0)
            << i;
    }
    EXPECT_TRUE(Reading({true, false}).takeDecoded().empty());
}

// A live block's known-until time closes a press as soon as no further frame can come.
TEST(ReadingTest, ALiveLineKnownUntilLaterClosesThePress) {
    protocols::LevelWriter w;
    w.idle(100 * kMs);
    protocols::appendRc5x(w, 0, 3, 7);
    std::vector<capture::Level> levels = w.levels();
    Reading reading({false, false});
    reading.add(levels);
    EXPECT_TRUE(reading.takePresses().empty());
    const std::int64_t frameStartNs = levels[1].startNs;
    // The latest start of a repeat: the period stretched by RC-5's 12 % and half a ms.
    reading.advanceTo(frameStartNs + 127 * kMs);
    EXPECT_TRUE(reading.takePresses().empty());
    reading.advanceTo(frameStartNs + 128 * kMs);
    const std::vector<protocols::KeyPress> presses = reading.takePresses();
    ASSERT_EQ(presses.size(), 1U);
    EXPECT_EQ(presses[0].command, 7U);
    EXPECT_EQ(reading.summary().endNs, frameStartNs + 128 * kMs);
}

TEST(ReadingTest, CountsWithTheirNounAndNamesTheCarrier) {
    EXPECT_EQ(counted(0, "key press", "key presses"), "0 key presses");
    EXPECT_EQ(counted(1, "key press", "key presses"), "1 key press");
    EXPECT_EQ(counted(2, "frame", "frames"), "2 frames");
    capture::CarrierReport carrier;
    EXPECT_EQ(carrierText(carrier), "");
    carrier.present = true;
    carrier.frequencyHz = 37'951.0;
    carrier.dutyCycle = 0.3349;
    EXPECT_EQ(carrierText(carrier), "carrier 38.0 kHz at 33 % duty merged");
}

// Every program lists a press at the same time, rounded: 1.4996 s is 1.500 s, never 1.499 s.
TEST(ReadingTest, PressTimesAreRoundedToTheMillisecond) {
    struct Case {
        std::int64_t ns;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.000 s"},
        {1'499'600'000, "1.500 s"},
        {1'498'600'000, "1.499 s"},
        {1'498'499'999, "1.498 s"},
        {59'999'500'000, "60.000 s"},
        {14'223'490'000'000, "14223.490 s"},
        {-2'500'000, "-0.003 s"},
        {-400'000, "0.000 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pressTimeText(c.ns), c.text) << c.ns;
    }
}

}  // namespace
}  // namespace reading
