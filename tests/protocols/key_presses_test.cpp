// SPDX-License-Identifier: MIT
// The key-press search on captures from the encoder and the demo's virtual remote: held
// keys, presses of the same key, a press cut off, noise, an inverted line, and each press
// coming out of a stream soon after its end.
#include "protocols/key_presses.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/capture_levels.h"
#include "demo/virtual_remote.h"
#include "rc5/encoder.h"

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;
using protocols::findKeyPresses;
using protocols::KeyPress;
using tarvik_test::levelsOf;

constexpr double kUsPerNs = 1e-3;
constexpr double kPauseUs = 500'000.0;

// One press: the frame sent `frames` times at the remote's repeat period (128 half-bits).
// Followed by a pause, or with nextAtOnce by the rest of the period: the next press then
// begins where a repeat would have.
void appendPress(portlines::Timeline& line, const rc5::Frame& frame, int frames,
                 const rc5::EncoderTiming& timing = {}, bool nextAtOnce = false) {
    const double periodUs = 128.0 * timing.halfBitUs;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t startNs = line.endNs();
        rc5::appendFrame(line, frame, timing);
        const double usedUs = static_cast<double>(line.endNs() - startNs) * kUsPerNs;
        line.add(kIdleLevel, i + 1 < frames || nextAtOnce ? periodUs - usedUs : kPauseUs);
    }
}

struct Pressed {
    int toggle;
    std::uint32_t address;
    std::uint32_t command;
    int repeats;
    bool operator==(const Pressed&) const = default;
};

void PrintTo(const Pressed& p, std::ostream* out) {
    *out << "{toggle " << p.toggle << ", address " << p.address << ", command " << p.command
         << ", repeats " << p.repeats << "}";
}

std::vector<Pressed> pressed(const std::vector<KeyPress>& presses) {
    std::vector<Pressed> result;
    for (const KeyPress& press : presses) {
        EXPECT_EQ(press.protocol, "RC-5");
        EXPECT_EQ(press.frames.size(),
                  std::min(static_cast<std::size_t>(press.repeats + 1), protocols::kMaxFramesKept));
        result.push_back({press.toggle.value_or(-1), press.address, press.command, press.repeats});
    }
    return result;
}

portlines::Timeline idleLine() {
    portlines::Timeline line;
    line.add(kIdleLevel, kPauseUs);
    return line;
}

TEST(KeyPresses, GroupsTheFramesOfAHeldKeyAndSplitsNewPresses) {
    portlines::Timeline line = idleLine();
    appendPress(line, {1, 5, 12}, 6);  // held
    appendPress(line, {0, 5, 12}, 1);  // the same key again: the toggle flips
    appendPress(line, {1, 5, 12}, 2);
    appendPress(line, {0, 0, 16}, 1);  // another key
    appendPress(line, {0, 0, 16}, 1);  // the same toggle after a pause: a new press all the same
    appendPress(line, {1, 0, 7}, 2, {}, true);  // released and pressed again at once: only the
    appendPress(line, {0, 0, 7}, 2);            // toggle tells the presses apart
    const auto presses = findKeyPresses(levelsOf(line));
    const std::vector<Pressed> expected{{1, 5, 12, 5}, {0, 5, 12, 0}, {1, 5, 12, 1}, {0, 0, 16, 0},
                                        {0, 0, 16, 0}, {1, 0, 7, 1},  {0, 0, 7, 1}};
    EXPECT_EQ(pressed(presses), expected);
    ASSERT_EQ(presses.size(), expected.size());
    // A press spans its frames: from the first burst of its first to the end of its last.
    const KeyPress& held = presses.front();
    EXPECT_EQ(held.startNs, held.frames.front().startNs);
    EXPECT_EQ(held.endNs, held.frames.back().endNs);
    EXPECT_NEAR(static_cast<double>(held.frames[1].startNs - held.frames[0].startNs),
                static_cast<double>(rc5::kRepeatPeriodNs), 1'000.0);
    EXPECT_TRUE(held.errors.empty());
}

struct TimingCase {
    const char* name;
    double halfBitFactor;
    double wideningUs;
};

void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyPressTiming : public testing::TestWithParam<TimingCase> {};

// Held keys keep together across the remote's and receiver's timing range: the repeat
// period follows the remote's own half-bit.
TEST_P(KeyPressTiming, FindsHeldKeysAtTheRemotesTiming) {
    rc5::EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * GetParam().halfBitFactor;
    timing.burstWideningUs = GetParam().wideningUs;
    portlines::Timeline line = idleLine();
    appendPress(line, {1, 21, 42}, 3, timing);
    appendPress(line, {0, 21, 42}, 4, timing);
    appendPress(line, {1, 10, 63}, 1, timing);
    const std::vector<Pressed> expected{{1, 21, 42, 2}, {0, 21, 42, 3}, {1, 10, 63, 0}};
    EXPECT_EQ(pressed(findKeyPresses(levelsOf(line))), expected);
}

INSTANTIATE_TEST_SUITE_P(
    RemoteAndReceiver, KeyPressTiming,
    testing::Values(TimingCase{"Nominal", 1.0, 0.0}, TimingCase{"Slow", 1.08, 40.0},
                    TimingCase{"Fast", 0.92, 40.0}, TimingCase{"WideBursts", 1.02, 160.0},
                    TimingCase{"NarrowBursts", 1.0, -130.0}),
    [](const testing::TestParamInfo<TimingCase>& param) { return std::string(param.param.name); });

std::vector<capture::Level> demoCapture(std::int64_t endNs) {
    const demo::VirtualRemote remote;
    return levelsOf(remote, endNs);
}

TEST(KeyPresses, FindsTheDemoRemotesPresses) {
    const demo::VirtualRemote remote;
    const auto presses = findKeyPresses(levelsOf(remote, 10'000'000'000));
    // Presses at 1.5, 4.5 and 7.5 s: a frame and its repeat each.
    ASSERT_EQ(presses.size(), 3u);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const rc5::Frame sent = remote.frameOfPress(static_cast<std::int64_t>(i));
        EXPECT_EQ(presses[i].toggle, sent.Ctr);
        EXPECT_EQ(presses[i].address, static_cast<std::uint32_t>(sent.Adr));
        EXPECT_EQ(presses[i].command, static_cast<std::uint32_t>(sent.Dat));
        EXPECT_EQ(presses[i].repeats, 1);
        EXPECT_EQ(presses[i].startNs, remote.pressTimeNs(static_cast<std::int64_t>(i)));
    }
}

TEST(KeyPresses, TurnsAnInvertedLineTheRightWayUp) {
    protocols::KeyPressSearch search;
    search.push(tarvik_test::inverted(demoCapture(5'000'000'000)));
    search.finish();
    EXPECT_EQ(search.inverted(), true);
    const std::vector<Pressed> expected{{1, 5, 12, 1}, {0, 5, 1, 1}};
    EXPECT_EQ(pressed(search.takeKeyPresses()), expected);

    protocols::KeyPressSearch upright;
    upright.push(demoCapture(5'000'000'000));
    upright.finish();
    EXPECT_EQ(upright.inverted(), false);
}

// Short glitches between presses (a lamp, a second remote far away) give no frame and do
// not split or spoil the presses around them.
TEST(KeyPresses, IgnoresNoiseBetweenPresses) {
    portlines::Timeline line = idleLine();
    appendPress(line, {1, 5, 12}, 2);
    std::uint32_t state = 12345;
    for (int i = 0; i < 200; ++i) {
        state = state * 1'103'515'245u + 12'345u;
        line.add(kBurstLevel, 20.0 + static_cast<double>(state % 200));
        line.add(kIdleLevel, 300.0 + static_cast<double>((state >> 8) % 3'000));
    }
    line.add(kIdleLevel, kPauseUs);
    appendPress(line, {0, 5, 12}, 2);
    const std::vector<Pressed> expected{{1, 5, 12, 1}, {0, 5, 12, 1}};
    EXPECT_EQ(pressed(findKeyPresses(levelsOf(line))), expected);
}

// A capture that ends inside a frame: the frames before it keep their press, and what is
// left of the last frame is never given as a clean frame.
TEST(KeyPresses, KeepsAPressCutOffAtTheEnd) {
    portlines::Timeline line = idleLine();
    appendPress(line, {1, 5, 12}, 3);
    std::vector<capture::Level> levels = levelsOf(line);
    // Cut the capture 12 ms into the last frame.
    const std::int64_t lastStartNs = levels.back().startNs - 89'000'000 - 25'000'000;
    std::vector<capture::Level> cut;
    for (const capture::Level& level : levels) {
        if (level.startNs >= lastStartNs + 12'000'000) {
            break;
        }
        cut.push_back(level);
    }
    const auto presses = findKeyPresses(cut);
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.front().repeats, 1);
    for (std::size_t i = 1; i < presses.size(); ++i) {
        EXPECT_FALSE(presses[i].errors.empty());
    }
    if (presses.size() == 1) {
        EXPECT_TRUE(presses.front().errors.empty());
    }
}

// Level by level with the time in between, as a live capture gives them: each press comes
// out within 150 ms of its last frame's end, and the same presses as from the whole capture.
TEST(KeyPresses, GivesEachPressSoonAfterItsEnd) {
    const std::vector<capture::Level> levels = demoCapture(8'000'000'000);
    protocols::KeyPressSearch search;
    std::vector<KeyPress> streamed;
    std::int64_t worstDelayNs = 0;
    constexpr std::int64_t kStepNs = 1'000'000;
    for (const capture::Level& level : levels) {
        // The line rests on while the level lasts: the search hears of it in steps.
        for (std::int64_t t = level.startNs + kStepNs; t < level.startNs + level.lengthNs;
             t += kStepNs) {
            search.advanceTo(t);
            for (KeyPress& press : search.takeKeyPresses()) {
                worstDelayNs = std::max(worstDelayNs, t - press.endNs);
                streamed.push_back(std::move(press));
            }
        }
        search.push(level);
        for (KeyPress& press : search.takeKeyPresses()) {
            worstDelayNs = std::max(worstDelayNs, level.startNs + level.lengthNs - press.endNs);
            streamed.push_back(std::move(press));
        }
    }
    ASSERT_EQ(streamed.size(), 3u);  // all before the stream ends
    EXPECT_LE(worstDelayNs, 150'000'000);
    search.finish();
    EXPECT_TRUE(search.takeKeyPresses().empty());
    EXPECT_EQ(pressed(streamed), pressed(findKeyPresses(levels)));
    EXPECT_EQ(search.counts().frames, 6u);
    EXPECT_EQ(search.counts().keyPresses, 3u);
    EXPECT_EQ(search.counts().rawLevels, levels.size());
}

// A receiver that passes the 36 kHz carrier on: each burst is a run of pulses, merged into
// one burst before the frames are read.
TEST(KeyPresses, MergesACarrierBeforeDecoding) {
    std::vector<capture::Level> withCarrier;
    for (const capture::Level& level : demoCapture(5'000'000'000)) {
        if (level.level == kIdleLevel) {
            tarvik_test::appendLevel(withCarrier, kIdleLevel, level.lengthNs);
            continue;
        }
        for (std::int64_t t = 0; t < level.lengthNs; t += 27'778) {
            tarvik_test::appendLevel(withCarrier, kBurstLevel,
                                     std::min<std::int64_t>(8'000, level.lengthNs - t));
            tarvik_test::appendLevel(withCarrier, kIdleLevel,
                                     std::min<std::int64_t>(19'778, level.lengthNs - t - 8'000));
        }
    }
    const std::vector<Pressed> expected{{1, 5, 12, 1}, {0, 5, 1, 1}};
    EXPECT_EQ(pressed(findKeyPresses(withCarrier)), expected);
}

// A key held for a long time: every frame counts as a repeat, the first ones are kept.
TEST(KeyPresses, CountsEveryRepeatOfAKeyHeldLong) {
    portlines::Timeline line = idleLine();
    constexpr int kFrames = 1'100;
    appendPress(line, {1, 5, 12}, kFrames);
    const auto presses = findKeyPresses(levelsOf(line));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses.front().repeats, kFrames - 1);
    EXPECT_EQ(presses.front().frames.size(), protocols::kMaxFramesKept);
    // It ends with its last frame, not with the last one kept.
    const double periodNs = 128.0 * rc5::kNominalHalfBitUs * 1'000.0;
    const protocols::Frame& first = presses.front().frames.front();
    EXPECT_NEAR(static_cast<double>(presses.front().endNs),
                static_cast<double>(first.endNs) + (kFrames - 1) * periodNs, 1'000.0);
}

TEST(KeyPresses, FindsNothingOnAQuietLineOrAnEmptyOne) {
    EXPECT_TRUE(findKeyPresses(levelsOf(idleLine())).empty());
    EXPECT_TRUE(findKeyPresses({}).empty());
}

}  // namespace
