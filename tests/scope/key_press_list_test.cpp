// SPDX-License-Identifier: MIT
// The key-press list's rows and the window's result line for each press.
#include "scope/key_press_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace scope {
namespace {

struct RowCase {
    std::string name;
    protocols::KeyPress press;
    KeyPressRow expected;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

protocols::KeyPress press(std::string protocol, std::int64_t startNs, std::optional<int> toggle,
                          std::uint32_t address, std::uint32_t command, int repeats) {
    protocols::KeyPress p;
    p.protocol = std::move(protocol);
    p.startNs = startNs;
    p.endNs = startNs + 139'000'000;
    p.toggle = toggle;
    p.address = address;
    p.command = command;
    p.repeats = repeats;
    return p;
}

class KeyPressRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(KeyPressRowTest, ReadsAsTheWindowWouldShowIt) {
    const KeyPressRow row = keyPressRow(GetParam().press);
    const KeyPressRow& e = GetParam().expected;
    EXPECT_EQ(row.time, e.time);
    EXPECT_EQ(row.protocol, e.protocol);
    EXPECT_EQ(row.toggle, e.toggle);
    EXPECT_EQ(row.address, e.address);
    EXPECT_EQ(row.command, e.command);
    EXPECT_EQ(row.repeats, e.repeats);
    EXPECT_EQ(row.resultLine, e.resultLine);
    EXPECT_EQ(row.startNs, GetParam().press.startNs);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyPressRowTest,
                         ::testing::Values(RowCase{"DemoFirstKey",
                                                   press("RC-5", 1'500'000'000, 1, 5, 12, 1),
                                                   {"1.500 s", "RC-5", "1", "5", "12", "1",
                                                    "Ctr =  1 Adr =  5 DAT =  12"}},
                                           RowCase{"AddressZero",
                                                   press("RC-5", 7'512'345'678, 0, 0, 16, 0),
                                                   {"7.512 s", "RC-5", "0", "0", "16", "0",
                                                    "Ctr =  0 Adr =  0 DAT =  16"}},
                                           RowCase{
                                               "NoToggle",
                                               press("NEC", 61'000'000'000, std::nullopt, 4, 8, 3),
                                               {"61.000 s", "NEC", "", "0x04", "0x08", "3", ""}}),
                         [](const ::testing::TestParamInfo<RowCase>& p) { return p.param.name; });

TEST(KeyPressListTest, OneRowPerPressInOrder) {
    const std::vector<KeyPressRow> rows =
        keyPressRows({press("RC-5", 1, 1, 5, 12, 0), press("RC-5", 2, 0, 5, 1, 0)});
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].command, "1");
    EXPECT_EQ(keyPressColumns().size(), 7U);
}

}  // namespace
}  // namespace scope
