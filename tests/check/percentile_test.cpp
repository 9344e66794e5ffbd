// SPDX-License-Identifier: MIT
// The percentile rule of every published figure: the nearest rank, on small samples whose
// answer is known by hand.
#include "check/percentile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace check {
namespace {

TEST(NearestRankTest, TakesTheCeilOfQTimesNThSmallest) {
    const std::vector<int> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        double q;
        int value;
    };
    const Case cases[] = {
        {0.0, 1},    // the smallest
        {0.05, 1},   // rank 0.5 -> 1
        {0.1, 1},    // rank exactly 1
        {0.11, 2},   // rank 1.1 -> 2
        {0.5, 5},    // the lower median
        {0.51, 6},   // rank 5.1 -> 6
        {0.99, 10},  // rank 9.9 -> 10
        {1.0, 10},   // the largest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearestRank(ten, c.q), c.value) << "q = " << c.q;
    }
}

TEST(NearestRankTest, NinetyNinthOfAHundredIsTheNinetyNinthAndOfFiveThousandThe4950th) {
    std::vector<std::int64_t> hundred;
    for (std::int64_t i = 1; i <= 100; ++i) {
        hundred.push_back(i);
    }
    EXPECT_EQ(nearestRank(hundred, 0.99), 99);  // not the largest: one sample lies above it
    std::vector<double> many;
    for (int i = 1; i <= 5'000; ++i) {
        many.push_back(i);
    }
    EXPECT_DOUBLE_EQ(nearestRank(many, 0.99), 4'950.0);
    EXPECT_DOUBLE_EQ(nearestRank(many, 0.5), 2'500.0);
}

TEST(NearestRankTest, NoSamplesGiveZeroAndOneSampleIsEveryQuantile) {
    EXPECT_EQ(nearestRank(std::vector<int>{}, 0.99), 0);
    EXPECT_EQ(nearestRank(std::vector<int>{7}, 0.0), 7);
    EXPECT_EQ(nearestRank(std::vector<int>{7}, 0.99), 7);
}

}  // namespace
}  // namespace check
