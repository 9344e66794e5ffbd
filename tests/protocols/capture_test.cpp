// SPDX-License-Identifier: MIT
// Captures as a remote makes them: held keys, noise between frames, two remotes in one.
#include <gtest/gtest.h>

#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

constexpr std::int64_t kNecPeriodNs = 108 * kMs;

// Starts each frame at its repeat period after the one before.
void atPeriod(LevelWriter& out, std::int64_t frameStartNs, std::int64_t periodNs) {
    out.idle(frameStartNs + periodNs - out.nowNs());
}

TEST(HeldKey, NecFrameThenRepeatCodes) {
    const auto levels = captureOf(
        [](LevelWriter& w) {
            std::int64_t start = w.nowNs();
            protocols::appendNec(w, 0x40, 0x12);
            for (int i = 0; i < 3; ++i) {
                atPeriod(w, start, kNecPeriodNs);
                start = w.nowNs();
                protocols::appendNecRepeat(w);
            }
        },
        {1.05, 120 * kUs});
    const auto frames = framesOf(levels);
    ASSERT_EQ(frames.size(), 4u) << testing::PrintToString(frames);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"NEC", 0x40, 0x12, {}, {}, true}));
    EXPECT_FALSE(frames[0].repeatCode);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].protocol, "NEC");
        EXPECT_TRUE(frames[i].repeatCode) << i;
        EXPECT_NEAR(static_cast<double>(frames[i].startNs - frames[i - 1].startNs),
                    static_cast<double>(kNecPeriodNs), 0.2 * kMs);
    }
}

TEST(HeldKey, JvcRepeatsWithoutHeader) {
    const auto levels = captureOf([](LevelWriter& w) {
        std::int64_t start = w.nowNs();
        protocols::appendJvc(w, 0x03, 0x17, true);
        for (int i = 0; i < 3; ++i) {
            atPeriod(w, start, 55 * kMs);
            start = w.nowNs();
            protocols::appendJvc(w, 0x03, 0x17, false);
        }
    });
    const auto frames = framesOf(levels);
    ASSERT_EQ(frames.size(), 4u) << testing::PrintToString(frames);
    for (const protocols::Frame& frame : frames) {
        EXPECT_EQ(expectedOf(frame), (Expected{"JVC", 0x03, 0x17}));
    }
    EXPECT_EQ(frames[0].fields.front().name, "leader");
    EXPECT_NE(frames[1].fields.front().name, "leader");
}

TEST(HeldKey, SonySendsItsFrameAgain) {
    const auto levels = captureOf([](LevelWriter& w) {
        for (int i = 0; i < 3; ++i) {
            const std::int64_t start = w.nowNs();
            protocols::appendSony(w, 12, 0x15, 0x01);
            atPeriod(w, start, 45 * kMs);
        }
    });
    const auto frames = framesOf(levels);
    ASSERT_EQ(frames.size(), 3u) << testing::PrintToString(frames);
    for (const protocols::Frame& frame : frames) {
        EXPECT_EQ(expectedOf(frame), (Expected{"Sony12", 0x01, 0x15}));
    }
}

// A lone burst and short flickers of stray light between frames are no frame of any kind.
void noise(LevelWriter& w) {
    w.idle(7 * kMs);
    w.glitch(30 * kUs);
    w.idle(3 * kMs);
    w.glitch(600 * kUs);
    w.idle(2 * kMs);
    for (int i = 0; i < 5; ++i) {
        w.glitch(20 * kUs);
        w.idle(90 * kUs);
    }
    w.idle(9 * kMs);
}

TEST(Noise, BetweenFramesIsPassedOver) {
    const auto levels = captureOf([](LevelWriter& w) {
        protocols::appendNec(w, 0x01, 0x02);
        noise(w);
        protocols::appendRc6(w, 1, {}, 0x03, 0x04);
        noise(w);
        protocols::appendKaseikyo(w, 0x2002, 0x05, 0x06);
        noise(w);
    });
    const auto frames = framesOf(levels);
    ASSERT_EQ(frames.size(), 3u) << testing::PrintToString(frames);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"NEC", 0x01, 0x02, {}, {}, true}));
    EXPECT_EQ(expectedOf(frames[1]), (Expected{"RC-6", 0x03, 0x04, {}, 1}));
    EXPECT_EQ(expectedOf(frames[2]), (Expected{"Kaseikyo", 0x05, 0x06, 0x2002, {}, true}));
}

// Every protocol in one capture, one after another at 20 ms, each read as what it is.
TEST(TwoRemotes, EveryProtocolInOneCapture) {
    const auto levels = captureOf(
        [](LevelWriter& w) {
            const auto gap = [&] { w.idle(20 * kMs); };
            protocols::appendSony(w, 15, 0x33, 0x44);
            gap();
            protocols::appendNec(w, 0x40, 0x12);
            gap();
            protocols::appendRc5x(w, 0, 7, 99);
            gap();
            protocols::appendSamsung(w, 0x07, 0x02);
            gap();
            protocols::appendJvc(w, 0x03, 0x17, true);
            gap();
            protocols::appendRc6(w, 0, 0x800F, 0x84, 0x0D);
            gap();
            protocols::appendKaseikyo(w, 0x2002, 0x123, 0x45);
            gap();
            protocols::appendSony(w, 20, 0x01, 0x02, 0x03);
            gap();
            protocols::appendNec(w, 0xABCD, 0x99);
        },
        {0.95, -100 * kUs});
    const std::vector<Expected> expected = {
        {"Sony15", 0x44, 0x33},
        {"NEC", 0x40, 0x12, {}, {}, true},
        {"RC-5X", 7, 99, {}, 0},
        {"Samsung", 0x07, 0x02, {}, {}, true},
        {"JVC", 0x03, 0x17},
        {"RC-6A", 0x04, 0x0D, 0x800F, 1},
        {"Kaseikyo", 0x123, 0x45, 0x2002, {}, true},
        {"Sony20", 0x02, 0x01, 0x03},
        {"NECext", 0xABCD, 0x99, {}, {}, true},
    };
    const auto frames = framesOf(levels);
    std::vector<Expected> read;
    for (const protocols::Frame& frame : frames) {
        read.push_back(expectedOf(frame));
    }
    EXPECT_EQ(read, expected) << testing::PrintToString(frames);
}

}  // namespace
}  // namespace protocols_test
