// SPDX-License-Identifier: MIT
// The golden frames catch a wrong fact: each timing of each row, 10 % longer and then 10 %
// shorter in turn, makes some golden frame of the row fail; a change that none catches is a
// fact no golden frame holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_frames.h"
#include "protocols/protocols.h"

namespace protocols_test {
namespace {

std::vector<const Golden*> goldenOf(const protocols::Protocol& row) {
    std::vector<const Golden*> found;
    for (const Golden& golden : goldenFrames()) {
        if (golden.row == row.name) {
            found.push_back(&golden);
        }
    }
    return found;
}

TEST(Mutation, EveryTimingOfEveryRowChangedByTenPercentFailsAGoldenFrame) {
    std::vector<std::string> survivors;
    int changes = 0;
    for (const protocols::Protocol& row : protocols::knownProtocols()) {
        const std::vector<const Golden*> goldens = goldenOf(row);
        // The rows as they are pass, so that a failure below is the change's.
        for (const Golden* golden : goldens) {
            ASSERT_EQ(checkGolden(*golden, row), "") << golden->name;
        }
        for (const std::string_view name : protocols::timingNames(row)) {
            for (const double factor : {1.1, 0.9}) {
                const protocols::Protocol changed = protocols::withTimingScaled(row, name, factor);
                ++changes;
                bool caught = false;
                for (const Golden* golden : goldens) {
                    caught = caught || !checkGolden(*golden, changed).empty();
                }
                if (!caught) {
                    survivors.push_back(std::string(row.name) + "'s " + std::string(name) +
                                        " times " + std::to_string(factor));
                }
            }
        }
    }
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(survivors.empty()) << testing::PrintToString(survivors);
}

}  // namespace
}  // namespace protocols_test
