// SPDX-License-Identifier: MIT
// Frames that are almost right: each is read as what it is, or summarised as unknown, and
// never as a wrong key that claims to be valid.
#include <gtest/gtest.h>

#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

// NEC's lengths as its description gives them: a 562.5 µs unit, a 9 ms and 4.5 ms leader.
constexpr std::int64_t kNecUnitNs = 562'500;
constexpr std::int64_t kNecLeaderBurstNs = 9 * kMs;
constexpr std::int64_t kNecLeaderSpaceNs = 4'500 * kUs;

// Levels of a NEC frame from a list of nominal bit spaces (in units), the stop burst after.
void necWithSpaces(LevelWriter& w, const std::vector<int>& spaceUnits) {
    w.burst(kNecLeaderBurstNs);
    w.space(kNecLeaderSpaceNs);
    for (const int units : spaceUnits) {
        w.burst(kNecUnitNs);
        w.space(units * kNecUnitNs);
    }
    w.burst(kNecUnitNs);
}

std::vector<int> necSpacesOf(std::uint32_t bits) {
    std::vector<int> units;
    for (int i = 0; i < 32; ++i) {
        units.push_back(((bits >> i) & 1) != 0 ? 3 : 1);
    }
    return units;
}

constexpr std::uint32_t kNec4012 = 0x40 | (0xBF << 8) | (0x12 << 16) | (0xEDu << 24);

// Nothing read claims a valid key, and no frame names `notProtocol`.
void expectNoWrongKey(const std::vector<protocols::Frame>& frames, const std::string& notProtocol) {
    for (const protocols::Frame& frame : frames) {
        EXPECT_NE(frame.protocol, notProtocol) << testing::PrintToString(frame);
        EXPECT_NE(frame.valid, std::optional<bool>(true)) << testing::PrintToString(frame);
    }
}

TEST(NearMiss, NecFrameCutShortIsUnknown) {
    std::vector<int> spaces = necSpacesOf(kNec4012);
    spaces.resize(20);
    const auto frames = framesOf(captureOf([&](LevelWriter& w) { necWithSpaces(w, spaces); }));
    expectNoWrongKey(frames, "NEC");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].protocol, "unknown");
    EXPECT_NE(frames[0].summary.find("pulse distance"), std::string::npos) << frames[0].summary;
    EXPECT_NE(frames[0].summary.find("20 bits"), std::string::npos) << frames[0].summary;
    EXPECT_NE(frames[0].summary.find("leader 9000 µs burst, 4500 µs space"), std::string::npos)
        << frames[0].summary;
}

TEST(NearMiss, NecFrameWithOneBitTooLongIsNotNec) {
    std::vector<int> spaces = necSpacesOf(kNec4012);
    spaces[9] = 5;  // a 1 of 3 units stretched to 5
    const auto frames = framesOf(captureOf([&](LevelWriter& w) { necWithSpaces(w, spaces); }));
    expectNoWrongKey(frames, "NEC");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].protocol, "unknown");
}

// NEC's timing with a bit count between its forms (32 and 42 bits) is neither of them.
TEST(NearMiss, NecTimingWithAnotherBitCountIsUnknown) {
    struct Case {
        int bits;
        std::string summary;
    };
    for (const Case& c : {Case{33, "33 bits"}, Case{41, "41 bits"}, Case{43, "43 bits"}}) {
        std::vector<int> spaces = necSpacesOf(kNec4012);
        while (static_cast<int>(spaces.size()) < c.bits) {
            spaces.push_back(spaces.size() % 3 == 0 ? 3 : 1);
        }
        const auto frames = framesOf(captureOf([&](LevelWriter& w) { necWithSpaces(w, spaces); }));
        ASSERT_EQ(frames.size(), 1u) << c.bits;
        EXPECT_EQ(frames[0].protocol, "unknown") << c.bits;
        EXPECT_NE(frames[0].summary.find(c.summary), std::string::npos) << frames[0].summary;
    }
}

// Samsung36's leader and bits with its pause left out, or moved a bit later, are not
// Samsung36.
TEST(NearMiss, Samsung36WithoutItsPauseInPlaceIsNotSamsung36) {
    constexpr std::int64_t kUnitNs = 500 * kUs;
    for (const int pauseAfter : {-1, 17}) {
        const auto frames = framesOf(captureOf([&](LevelWriter& w) {
            w.burst(9 * kUnitNs);
            w.space(9 * kUnitNs);
            for (int i = 0; i < 36; ++i) {
                if (i == pauseAfter) {
                    w.burst(kUnitNs);
                    w.space(9 * kUnitNs);
                }
                w.burst(kUnitNs);
                w.space((i % 3 == 0 ? 3 : 1) * kUnitNs);
            }
            w.burst(kUnitNs);
        }));
        expectNoWrongKey(frames, "Samsung36");
        ASSERT_FALSE(frames.empty()) << pauseAfter;
    }
}

TEST(NearMiss, NecBurstTooLongIsNotNec) {
    const auto frames = framesOf(captureOf([&](LevelWriter& w) {
        w.burst(kNecLeaderBurstNs);
        w.space(kNecLeaderSpaceNs);
        for (int i = 0; i < 32; ++i) {
            w.burst(i == 17 ? 3 * kNecUnitNs : kNecUnitNs);
            w.space(((kNec4012 >> i) & 1) != 0 ? 3 * kNecUnitNs : kNecUnitNs);
        }
        w.burst(kNecUnitNs);
    }));
    expectNoWrongKey(frames, "NEC");
}

TEST(NearMiss, NecCommandCopyWrongIsNotValid) {
    const std::uint32_t bits = (kNec4012 & 0x00FFFFFF) | (0xECu << 24);
    const auto frames =
        framesOf(captureOf([&](LevelWriter& w) { protocols::appendNecBits(w, bits); }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"NEC", 0x40, 0x12, {}, {}, false}));
    ASSERT_EQ(frames[0].errors.size(), 1u);
    EXPECT_EQ(frames[0].errors[0].what, "command inverted is 0xEC, not 0xED");
    EXPECT_GT(frames[0].errors[0].atNs, frames[0].startNs);
}

TEST(NearMiss, SamsungAddressCopyWrongIsNotValid) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        w.burst(4'500 * kUs);
        w.space(4'500 * kUs);
        const std::uint32_t bits = 0x07 | (0x08 << 8) | (0x02 << 16) | (0xFDu << 24);
        for (int i = 0; i < 32; ++i) {
            w.burst(kNecUnitNs);
            w.space(((bits >> i) & 1) != 0 ? 3 * kNecUnitNs : kNecUnitNs);
        }
        w.burst(kNecUnitNs);
    }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].protocol, "Samsung");
    EXPECT_EQ(frames[0].valid, std::optional<bool>(false));
    ASSERT_EQ(frames[0].errors.size(), 1u);
    EXPECT_EQ(frames[0].errors[0].what, "address again is 0x08, not 0x07");
}

TEST(NearMiss, KaseikyoParityWrongIsNotValid) {
    // Maker 0x2002, its parity 0 and address 0x123, command 0x45, parity 0x67; the first
    // byte sent lowest.
    std::uint64_t bits = 0x6745'1230'2002;
    bits ^= std::uint64_t{1} << 44;  // one parity bit flipped
    const auto frames =
        framesOf(captureOf([&](LevelWriter& w) { protocols::appendKaseikyoBits(w, bits); }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"Kaseikyo", 0x123, 0x45, 0x2002, {}, false}));
    EXPECT_EQ(frames[0].errors.size(), 1u);
}

// Sony's lengths: a 2.4 ms leader, then each bit a 0.6 ms space and a 1.2 or 0.6 ms burst.
void sonyBits(LevelWriter& w, std::uint32_t bits, int count) {
    w.burst(2'400 * kUs);
    for (int i = 0; i < count; ++i) {
        w.space(600 * kUs);
        w.burst(((bits >> i) & 1) != 0 ? 1'200 * kUs : 600 * kUs);
    }
}

TEST(NearMiss, SonyWithThirteenBitsIsUnknown) {
    const auto frames =
        framesOf(captureOf([](LevelWriter& w) { sonyBits(w, 0x15 | (0x21 << 7), 13); }));
    expectNoWrongKey(frames, "Sony12");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].protocol, "unknown");
    EXPECT_NE(frames[0].summary.find("pulse width"), std::string::npos) << frames[0].summary;
    EXPECT_NE(frames[0].summary.find("13 bits"), std::string::npos) << frames[0].summary;
}

TEST(NearMiss, Rc6ModeThreeIsNotRc6) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        // RC-6's leader and bits on its 444.444 µs unit: start 1, mode 3, trailer 0.
        constexpr std::int64_t kUnitNs = 444'444;
        w.burst(6 * kUnitNs);
        w.space(2 * kUnitNs);
        const auto bit = [&](bool one, std::int64_t halfNs) {
            one ? w.burst(halfNs) : w.space(halfNs);
            one ? w.space(halfNs) : w.burst(halfNs);
        };
        for (const bool one : {true, false, true, true}) {
            bit(one, kUnitNs);
        }
        bit(false, 2 * kUnitNs);
        for (int i = 15; i >= 0; --i) {
            bit(((0x1234 >> i) & 1) != 0, kUnitNs);
        }
    }));
    expectNoWrongKey(frames, "RC-6");
    expectNoWrongKey(frames, "RC-6A");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].protocol, "unknown");
}

// A plain RC-5 frame between NEC frames: the window's decoder reads it, not these readers;
// here it is summarised as RC-5's bi-phase code, its 14 bits as sent.
TEST(NearMiss, Rc5FrameAmongNecFramesIsBiphase) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        protocols::appendNec(w, 0x40, 0x12);
        w.idle(40 * kMs);
        protocols::appendRc5x(w, 1, 0x05, 0x35);
        w.idle(40 * kMs);
        protocols::appendNec(w, 0x40, 0x13);
    }));
    ASSERT_EQ(frames.size(), 3u) << testing::PrintToString(frames);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"NEC", 0x40, 0x12, {}, {}, true}));
    EXPECT_EQ(frames[1].protocol, "unknown");
    // Start bits 11, toggle 1, address 00101, command 110101.
    EXPECT_NE(frames[1].summary.find("bi-phase, unit 889 µs, 14 bits 0x3975"), std::string::npos)
        << frames[1].summary;
    EXPECT_EQ(expectedOf(frames[2]), (Expected{"NEC", 0x40, 0x13, {}, {}, true}));
}

// RC-5's Manchester bits at NEC's unit after a NEC leader: no NEC frame.
TEST(NearMiss, ManchesterBitsInNecTimingAreNotNec) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        w.burst(kNecLeaderBurstNs);
        w.space(kNecLeaderSpaceNs);
        const std::uint32_t bits = 0x2B5A;
        for (int i = 13; i >= 0; --i) {
            if (((bits >> i) & 1) != 0) {
                w.space(kNecUnitNs);
                w.burst(kNecUnitNs);
            } else {
                w.burst(kNecUnitNs);
                w.space(kNecUnitNs);
            }
        }
    }));
    expectNoWrongKey(frames, "NEC");
    expectNoWrongKey(frames, "NECext");
}

// A frame that runs to the end of the capture with bits missing is read by no protocol.
TEST(NearMiss, FramesCutAtTheEndOfTheCapture) {
    const Encode encoders[] = {
        [](LevelWriter& w) { protocols::appendNec(w, 0x40, 0x12); },
        [](LevelWriter& w) { protocols::appendSamsung(w, 0x07, 0x02); },
        [](LevelWriter& w) { protocols::appendKaseikyo(w, 0x2002, 1, 2); },
        [](LevelWriter& w) { protocols::appendRc6(w, 1, {}, 0xFF, 0x00); },
        [](LevelWriter& w) { protocols::appendRc5x(w, 1, 31, 127); },
        [](LevelWriter& w) { protocols::appendJvc(w, 0x03, 0x17, true); },
    };
    for (const Encode& encode : encoders) {
        LevelWriter w;
        w.idle(kLeadingIdleNs);
        encode(w);
        std::vector<capture::Level> levels = w.levels();
        for (std::size_t keep = levels.size() - 8; keep < levels.size() - 2; ++keep) {
            const std::vector<capture::Level> cut(
                levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(keep));
            for (const protocols::Frame& frame : framesOf(cut)) {
                EXPECT_EQ(frame.protocol, "unknown")
                    << keep << " " << testing::PrintToString(frame);
            }
        }
    }
}

}  // namespace
}  // namespace protocols_test
