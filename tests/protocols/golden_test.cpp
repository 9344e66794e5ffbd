// SPDX-License-Identifier: MIT
// Every row against its golden frames: the levels its protocol's description gives are read
// as their key, and the row's encoder writes those levels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "golden_frames.h"
#include "protocols/protocols.h"

namespace protocols_test {
namespace {

class GoldenFrame : public testing::TestWithParam<Golden> {};

TEST_P(GoldenFrame, IsReadAndWrittenAsItsDescriptionSays) {
    const Golden& golden = GetParam();
    const protocols::Protocol* row = protocols::rowNamed(golden.row);
    ASSERT_NE(row, nullptr) << golden.row;
    EXPECT_EQ(checkGolden(golden, *row), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, GoldenFrame, testing::ValuesIn(goldenFrames()),
                         [](const testing::TestParamInfo<Golden>& param) {
                             return param.param.name;
                         });

// Every row of the table has golden frames, and every row that repeats has a held key among
// them.
TEST(GoldenFrames, CoverEveryRow) {
    std::set<std::string> rows;
    std::set<std::string> held;
    for (const Golden& golden : goldenFrames()) {
        rows.insert(golden.row);
        if (golden.frames > 1) {
            held.insert(golden.row);
        }
    }
    for (const protocols::Protocol& row : protocols::knownProtocols()) {
        EXPECT_EQ(rows.count(std::string(row.name)), 1u) << row.name;
        if (row.repeat.periodNs > 0) {
            EXPECT_EQ(held.count(std::string(row.name)), 1u) << row.name;
        }
    }
}

// The check itself: a frame one bit off is not read as the golden key.
TEST(GoldenFrames, AWrongBitFails) {
    Golden wrong = goldenFrames().front();
    wrong.runs.replace(wrong.runs.find("00000010"), 8, "00000011");
    EXPECT_NE(checkGolden(wrong, *protocols::rowNamed(wrong.row)), "");
}

}  // namespace
}  // namespace protocols_test
