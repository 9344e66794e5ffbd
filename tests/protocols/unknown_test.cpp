// SPDX-License-Identifier: MIT
// The unknown signal's summary: coding, unit, bits and leader, read through the receiver's
// widening; two keys of one unknown remote tell apart, noise gives nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

struct UnknownCase {
    std::string name;
    Encode encode;
    protocols::EncoderTiming timing;
    std::string summary;
};

// A 24-bit pulse-distance code on a 500 µs unit, with a 6/3 ms leader, first bit first.
void pulseDistance24(LevelWriter& w, std::uint32_t bits) {
    w.burst(6 * kMs);
    w.space(3 * kMs);
    for (int i = 23; i >= 0; --i) {
        w.burst(500 * kUs);
        w.space(((bits >> i) & 1) != 0 ? 1500 * kUs : 500 * kUs);
    }
    w.burst(500 * kUs);
}

// A 10-bit pulse-width code on a 400 µs unit, without a leader.
void pulseWidth10(LevelWriter& w, std::uint32_t bits) {
    for (int i = 9; i >= 0; --i) {
        w.burst(((bits >> i) & 1) != 0 ? 800 * kUs : 400 * kUs);
        w.space(400 * kUs);
    }
}

// An air conditioner's state frame: a 6000/3000 µs leader, then bits on a 500 µs unit, a 1
// a three-unit space, each byte of `bytes` sent from its lowest bit, then `extra` bits as
// written ('0' or '1'), and a stop burst.
void stateFrame(LevelWriter& w, const std::vector<unsigned>& bytes, const std::string& extra) {
    w.burst(6000 * kUs);
    w.space(3000 * kUs);
    const auto bit = [&w](bool one) {
        w.burst(500 * kUs);
        w.space(one ? 1500 * kUs : 500 * kUs);
    };
    for (const unsigned byte : bytes) {
        for (int i = 0; i < 8; ++i) {
            bit(((byte >> i) & 1u) != 0);
        }
    }
    for (const char c : extra) {
        bit(c == '1');
    }
    w.burst(500 * kUs);
}

class UnknownSummary : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownSummary, SaysWhatTheSignalIs) {
    const UnknownCase& c = GetParam();
    const auto frames = framesOf(captureOf(c.encode, c.timing));
    ASSERT_EQ(frames.size(), 1u) << testing::PrintToString(frames);
    EXPECT_EQ(frames[0].protocol, "unknown");
    EXPECT_EQ(frames[0].summary, c.summary);
    EXPECT_FALSE(frames[0].valid.has_value());
    EXPECT_FALSE(frames[0].toggle.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Codings, UnknownSummary,
    testing::Values(
        UnknownCase{"PulseDistance",
                    [](LevelWriter& w) { pulseDistance24(w, 0xA5C30F); },
                    {},
                    "pulse distance, unit 500 µs, 24 bits 0xA5C30F, leader 6000 µs burst, "
                    "3000 µs space"},
        UnknownCase{"PulseDistanceWidened",
                    [](LevelWriter& w) { pulseDistance24(w, 0xA5C30F); },
                    {1.0, 150 * kUs},
                    "pulse distance, unit 500 µs, 24 bits 0xA5C30F, leader 6150 µs burst, "
                    "2850 µs space"},
        UnknownCase{"PulseWidth",
                    [](LevelWriter& w) { pulseWidth10(w, 0x2D3); },
                    {},
                    "pulse width, unit 400 µs, 10 bits 0x2D3, no leader"},
        UnknownCase{"PulseWidthNarrowed",
                    [](LevelWriter& w) { pulseWidth10(w, 0x2D3); },
                    {1.0, -100 * kUs},
                    "pulse width, unit 400 µs, 10 bits 0x2D3, no leader"},
        UnknownCase{"BiphaseRc5",
                    [](LevelWriter& w) { protocols::appendRc5x(w, 0, 0x1F, 0x00); },
                    {},
                    "bi-phase, unit 889 µs, 14 bits 0x37C0, no leader"},
        // State frames: their bytes in both bit orders, and the check the last one fits.
        UnknownCase{"StateFrameWithASum",
                    [](LevelWriter& w) {
                        stateFrame(w, {0x23, 0xCB, 0x26, 0x01, 0x00, 0x20, 0x35}, "");
                    },
                    {},
                    "pulse distance, unit 500 µs, 56 bits 0xC4D364800004AC, leader 6000 µs "
                    "burst, 3000 µs space; bytes, first bit highest: C4 D3 64 80 00 04 AC; "
                    "first bit lowest: 23 CB 26 01 00 20 35; the last byte, first bit lowest, "
                    "is the sum of the others"},
        UnknownCase{"StateFrameWithAnXorAndBitsLeftOver",
                    [](LevelWriter& w) {
                        stateFrame(w, {0x48, 0x2C, 0x6A, 0x1E, 0x59, 0x49}, "101");
                    },
                    {},
                    "pulse distance, unit 500 µs, 51 bits 0x091A2B3C4D495, leader 6000 µs "
                    "burst, 3000 µs space; bytes, first bit highest: 12 34 56 78 9A 92; first "
                    "bit lowest: 48 2C 6A 1E 59 49; and 3 bits; the last byte, first bit "
                    "highest, is the XOR of the others; the last byte, first bit lowest, is the "
                    "XOR of the others"},
        UnknownCase{"StateFrameWithoutACheck",
                    [](LevelWriter& w) {
                        stateFrame(w, {0x80, 0x40, 0xC0, 0x20, 0xA0, 0x00}, "");
                    },
                    {},
                    "pulse distance, unit 500 µs, 48 bits 0x010203040500, leader 6000 µs "
                    "burst, 3000 µs space; bytes, first bit highest: 01 02 03 04 05 00; first "
                    "bit lowest: 80 40 C0 20 A0 00; no byte sum or XOR check fits"},
        // One bit short of a state frame: the summary alone.
        UnknownCase{"FortySevenBitsAreNoStateFrame",
                    [](LevelWriter& w) {
                        stateFrame(w, {0x80, 0x40, 0xC0, 0x20, 0xA0}, "0000000");
                    },
                    {},
                    "pulse distance, unit 500 µs, 47 bits 0x008101820280, leader 6000 µs "
                    "burst, 3000 µs space"}),
    [](const testing::TestParamInfo<UnknownCase>& param) { return param.param.name; });

TEST(UnknownSignal, TwoKeysOfOneRemoteDiffer) {
    const auto first = framesOf(captureOf([](LevelWriter& w) { pulseDistance24(w, 0x123456); }));
    const auto second = framesOf(captureOf([](LevelWriter& w) { pulseDistance24(w, 0x123457); }));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].command, 0x123456u);
    EXPECT_EQ(second[0].command, 0x123457u);
    EXPECT_NE(first[0].summary, second[0].summary);
}

// The longest state frames are read whole, not cut: 25 bytes, the last their sum.
TEST(UnknownSignal, ATwoHundredBitStateFrameIsReadWhole) {
    std::vector<unsigned> bytes;
    for (unsigned i = 0; i < 24; ++i) {
        bytes.push_back(i);
    }
    bytes.push_back(0x14);  // 0 + 1 + ... + 23 = 276, modulo 256
    const auto frames = framesOf(captureOf([&bytes](LevelWriter& w) { stateFrame(w, bytes, ""); }));
    ASSERT_EQ(frames.size(), 1u) << testing::PrintToString(frames);
    EXPECT_NE(frames[0].summary.find(", 200 bits 0x"), std::string::npos) << frames[0].summary;
    EXPECT_NE(frames[0].summary.find("; first bit lowest: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C "
                                     "0D 0E 0F 10 11 12 13 14 15 16 17 14; the last byte, first "
                                     "bit lowest, is the sum of the others"),
              std::string::npos)
        << frames[0].summary;
}

// Two states of one remote (the temperature byte one up) differ in that byte and its sum.
TEST(UnknownSignal, TwoStatesDifferByteByByte) {
    const auto first = framesOf(captureOf([](LevelWriter& w) {
        stateFrame(w, {0x23, 0xCB, 0x26, 0x01, 0x00, 0x20, 0x35}, "");
    }));
    const auto second = framesOf(captureOf([](LevelWriter& w) {
        stateFrame(w, {0x23, 0xCB, 0x26, 0x01, 0x00, 0x21, 0x36}, "");
    }));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].summary.find("first bit lowest: 23 CB 26 01 00 20 35;"), std::string::npos);
    EXPECT_NE(second[0].summary.find("first bit lowest: 23 CB 26 01 00 21 36;"), std::string::npos);
}

TEST(UnknownSignal, BitsOnTheScope) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) { pulseDistance24(w, 0x800001); }));
    ASSERT_EQ(frames.size(), 1u);
    std::vector<std::uint32_t> bits;
    for (const protocols::Field& field : frames[0].fields) {
        if (field.row == 0) {
            bits.push_back(field.value);
        }
    }
    ASSERT_EQ(bits.size(), 24u);
    EXPECT_EQ(bits.front(), 1u);
    EXPECT_EQ(bits[1], 0u);
    EXPECT_EQ(bits.back(), 1u);
}

TEST(UnknownSignal, ThreeBurstsAreNoise) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        for (int i = 0; i < 3; ++i) {
            w.burst(500 * kUs);
            w.space(500 * kUs);
        }
    }));
    EXPECT_TRUE(frames.empty()) << testing::PrintToString(frames);
}

TEST(UnknownSignal, IrregularLevelsAreSummarisedByTheirLengths) {
    const auto frames = framesOf(captureOf([](LevelWriter& w) {
        const std::int64_t bursts[] = {300, 900, 500, 1700, 300, 1100};
        const std::int64_t spaces[] = {700, 300, 2100, 500, 1300};
        for (int i = 0; i < 5; ++i) {
            w.burst(bursts[i] * kUs);
            w.space(spaces[i] * kUs);
        }
        w.burst(bursts[5] * kUs);
    }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].summary,
              "unknown coding, 6 bursts of 300 µs to 1700 µs, spaces of 300 µs to 2100 µs, "
              "no leader");
}

}  // namespace
}  // namespace protocols_test
