// SPDX-License-Identifier: MIT
// RC-5's timing as derived from the one nominal half-bit: the values the decoder, the
// encoder, the demo and tarvik-check have always worked by.
#include "rc5/protocol.h"

#include <gtest/gtest.h>

namespace rc5 {
namespace {

TEST(ProtocolTest, DerivedTimingKeepsItsValues) {
    EXPECT_EQ(kDecoderHalfBitUs, 888);  // the nominal 888.889, rounded down
    EXPECT_EQ(kQuarterBitUs, 444);
    EXPECT_EQ(kRepeatPeriodNs, 113'778'000);  // 128 half-bits, to the whole microsecond
    EXPECT_EQ(kFrameHalves, 28);
    EXPECT_EQ(kReceivedHalves, 27);
}

TEST(ProtocolTest, NearestWholeRoundsHalvesUp) {
    EXPECT_EQ(nearestWhole(888.889), 889);
    EXPECT_EQ(nearestWhole(888.5), 889);
    EXPECT_EQ(nearestWhole(888.499), 888);
    EXPECT_EQ(nearestWhole(0.0), 0);
}

}  // namespace
}  // namespace rc5
