// SPDX-License-Identifier: MIT
// Frames that are almost right: each is read as what it is, or summarised as unknown, and
// never as a wrong key that claims to be valid.
#include <gtest/gtest.h>

#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

// Levels of a NEC frame from a list of nominal bit spaces (in units), the stop burst after.
void necWithSpaces(LevelWriter& w, const std::vector<int>& spaceUnits) {
    w.burst(protocols::nec::kLeaderBurstNs);
    w.space(protocols::nec::kLeaderSpaceNs);
    for (const int units : spaceUnits) {
        w.burst(protocols::nec::kBitBurstNs);
        w.space(units * protocols::nec::kUnitNs);
    }
    w.burst(protocols::nec::kStopBurstNs);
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

TEST(NearMiss, NecBurstTooLongIsNotNec) {
    const auto frames = framesOf(captureOf([&](LevelWriter& w) {
        w.burst(protocols::nec::kLeaderBurstNs);
        w.space(protocols::nec::kLeaderSpaceNs);
        for (int i = 0; i < 32; ++i) {
            w.burst(i == 17 ? 3 * protocols::nec::kUnitNs : protocols::nec::kUnitNs);
            w.space(((kNec4012 >> i) & 1) != 0 ? 3 * protocols::nec::kUnitNs
                                               : protocols::nec::kUnitNs);
        }
        w.burst(protocols::nec::kUnitNs);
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
        w.burst(protocols::samsung::kLeaderBurstNs);
        w.space(protocols::samsung::kLeaderSpaceNs);
        const std::uint32_t bits = 0x07 | (0x08 << 8) | (0x02 << 16) | (0xFDu << 24);
        for (int i = 0; i < 32; ++i) {
            w.burst(protocols::samsung::kBitBurstNs);
            w.space(((bits >> i) & 1) != 0 ? protocols::samsung::kOneSpaceNs
                                           : protocols::samsung::kZeroSpaceNs);
        }
        w.burst(protocols::samsung::kStopBurstNs);
    }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].protocol, "Samsung");
    EXPECT_EQ(frames[0].valid, std::optional<bool>(false));
    EXPECT_EQ(frames[0].errors.size(), 1u);
}

TEST(NearMiss, KaseikyoParityWrongIsNotValid) {
    std::uint64_t bits = 0;
    const auto bytes = protocols::kaseikyo::frameBytes(0x2002, 0x123, 0x45);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bits |= std::uint64_t{bytes[i]} << (8 * i);
    }
    bits ^= std::uint64_t{1} << 44;  // one parity bit flipped
    const auto frames =
        framesOf(captureOf([&](LevelWriter& w) { protocols::appendKaseikyoBits(w, bits); }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(expectedOf(frames[0]), (Expected{"Kaseikyo", 0x123, 0x45, 0x2002, {}, false}));
    EXPECT_EQ(frames[0].errors.size(), 1u);
}

TEST(NearMiss, SonyWithThirteenBitsIsUnknown) {
    const auto frames =
        framesOf(captureOf([](LevelWriter& w) { protocols::appendSony(w, 13, 0x15, 0x21); }));
    expectNoWrongKey(frames, "Sony12");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].protocol, "unknown");
    EXPECT_NE(frames[0].summary.find("pulse width"), std::string::npos) << frames[0].summary;
    EXPECT_NE(frames[0].summary.find("13 bits"), std::string::npos) << frames[0].summary;
}

TEST(NearMiss, Rc6ModeThreeIsNotRc6) {
    const auto frames =
        framesOf(captureOf([](LevelWriter& w) { protocols::appendRc6(w, 3, 0, {}, 0x12, 0x34); }));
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
        w.burst(protocols::nec::kLeaderBurstNs);
        w.space(protocols::nec::kLeaderSpaceNs);
        const std::uint32_t bits = 0x2B5A;
        for (int i = 13; i >= 0; --i) {
            if (((bits >> i) & 1) != 0) {
                w.space(protocols::nec::kUnitNs);
                w.burst(protocols::nec::kUnitNs);
            } else {
                w.burst(protocols::nec::kUnitNs);
                w.space(protocols::nec::kUnitNs);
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
        [](LevelWriter& w) { protocols::appendRc6(w, 0, 1, {}, 0xFF, 0x00); },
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
