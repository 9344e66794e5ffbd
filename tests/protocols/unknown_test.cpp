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
                    "bi-phase, unit 889 µs, 14 bits 0x37C0, no leader"}),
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
