// SPDX-License-Identifier: MIT
// What the programs read from the table of rows: the names --protocol takes and what each
// keeps, each field in its protocol's notation, the variant a key is sent as, a level's
// nominal length, a row's timings by name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocols/fields.h"
#include "protocols/frame.h"
#include "protocols/protocols.h"

namespace protocols_test {
namespace {

using protocols::Role;

std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

TEST(Rows, NamesForProtocolFamilyByFamily) {
    EXPECT_EQ(strings(protocols::protocolNames()),
              (std::vector<std::string>{
                  "RC-5",  "RC-5X",    "RC-6",    "RC-6A",     "NEC",        "NECext", "NEC42",
                  "Sanyo", "NEC42ext", "Samsung", "Samsung36", "Mitsubishi", "JVC",    "Kaseikyo",
                  "Sony",  "Sony12",   "Sony15",  "Sony20",    "RCA",        "unknown"}));
}

struct SelectCase {
    std::string asked;
    std::optional<std::string> name;  // as the table spells it; nothing: refused
    std::vector<std::string> keeps;
};

void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.asked;
}

class Select : public testing::TestWithParam<SelectCase> {};

TEST_P(Select, KeepsTheFramesTheNameStandsFor) {
    const SelectCase& c = GetParam();
    const std::optional<protocols::Selection> selection = protocols::selectProtocols(c.asked);
    ASSERT_EQ(selection.has_value(), c.name.has_value());
    if (selection) {
        EXPECT_EQ(std::string(selection->name), *c.name);
        EXPECT_EQ(strings(selection->keeps), c.keeps);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Select,
    testing::Values(
        SelectCase{"nec", "NEC", {"NEC", "NECext", "NEC42", "NEC42ext"}},
        SelectCase{"nec42", "NEC42", {"NEC42"}}, SelectCase{"SANYO", "NEC42", {"NEC42"}},
        SelectCase{"NECEXT", "NECext", {"NECext"}},
        SelectCase{"Sony", "Sony", {"Sony12", "Sony15", "Sony20"}},
        SelectCase{"sony15", "Sony15", {"Sony15"}}, SelectCase{"RC-6", "RC-6", {"RC-6", "RC-6A"}},
        SelectCase{"rc-6a", "RC-6A", {"RC-6A"}}, SelectCase{"RC-5", "RC-5", {"RC-5"}},
        SelectCase{"rc-5x", "RC-5X", {"RC-5X"}}, SelectCase{"UNKNOWN", "unknown", {"unknown"}},
        SelectCase{"Motorola", std::nullopt, {}}, SelectCase{"", std::nullopt, {}}),
    [](const testing::TestParamInfo<SelectCase>& p) {
        std::string name = p.param.asked.empty() ? "Empty" : p.param.asked;
        std::erase(name, '-');
        return name;
    });

struct TextCase {
    std::string protocol;
    Role role;
    std::uint32_t value;
    std::optional<protocols::Notation> notation;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.protocol << " " << c.value;
}

class FieldText : public testing::TestWithParam<TextCase> {};

TEST_P(FieldText, WritesTheFieldAsItsCommunityDoes) {
    const TextCase& c = GetParam();
    EXPECT_EQ(protocols::fieldText(c.protocol, c.role, c.value, c.notation), c.text);
}

constexpr std::optional<protocols::Notation> kOwn;
constexpr std::optional<protocols::Notation> kHex = protocols::Notation::Hex;

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldText,
    testing::Values(
        // Hex, a digit for each four bits of the field.
        TextCase{"NEC", Role::Address, 0x40, kOwn, "0x40"},
        TextCase{"NEC", Role::Command, 0x05, kOwn, "0x05"},
        TextCase{"NECext", Role::Address, 0x40, kOwn, "0x0040"},
        TextCase{"NECext", Role::Address, 0xABCD, kOwn, "0xABCD"},
        TextCase{"Samsung", Role::Address, 0x07, kOwn, "0x07"},
        TextCase{"JVC", Role::Command, 0x17, kOwn, "0x17"},
        TextCase{"Kaseikyo", Role::Address, 0x123, kOwn, "0x123"},
        TextCase{"Kaseikyo", Role::Extra, 0x2002, kOwn, "0x2002"},
        // RC-6A's customer in hex, 8 or 16 bits as its first bit says.
        TextCase{"RC-6A", Role::Extra, 0x7F, kOwn, "0x7F"},
        TextCase{"RC-6A", Role::Extra, 0x800F, kOwn, "0x800F"},
        TextCase{"RC-6A", Role::Address, 4, kOwn, "4"},
        // Decimal.
        TextCase{"RC-5", Role::Address, 5, kOwn, "5"},
        TextCase{"RC-5", Role::Command, 12, kOwn, "12"},
        TextCase{"RC-5X", Role::Command, 99, kOwn, "99"},
        TextCase{"RC-6", Role::Command, 255, kOwn, "255"},
        TextCase{"Sony12", Role::Command, 21, kOwn, "21"},
        TextCase{"Sony20", Role::Extra, 3, kOwn, "3"},
        // The unknown signal's bits as its summary writes them.
        TextCase{"unknown", Role::Command, 0x5A, kOwn, "0x5A"},
        // The other notation, as tarvik-decode's JSON gives it beside the number.
        TextCase{"RC-5", Role::Command, 12, kHex, "0x0C"},
        TextCase{"RC-5X", Role::Command, 99, kHex, "0x63"},
        TextCase{"Sony15", Role::Address, 255, kHex, "0xFF"},
        // No row names it: decimal.
        TextCase{"Motorola", Role::Address, 7, kOwn, "7"}),
    [](const testing::TestParamInfo<TextCase>& p) {
        std::string name = p.param.protocol + "_" + std::to_string(p.param.value) +
                           (p.param.notation ? "_hex" : "");
        std::erase(name, '-');
        return name;
    });

protocols::KeyPress pressOf(std::string protocol, std::uint32_t address, std::uint32_t command,
                            std::optional<std::uint32_t> extra = {}) {
    protocols::KeyPress press;
    press.protocol = std::move(protocol);
    press.address = address;
    press.command = command;
    press.extra = extra;
    return press;
}

TEST(Rows, DescribeAKeyByItsFieldsNames) {
    EXPECT_EQ(protocols::describeKey(pressOf("NEC", 0x40, 0x12)), "address 0x40, command 0x12");
    EXPECT_EQ(protocols::describeKey(pressOf("Kaseikyo", 0x123, 0x45, 0x2002)),
              "address 0x123, command 0x45, maker 0x2002");
    EXPECT_EQ(protocols::describeKey(pressOf("RC-6A", 4, 13, 0x800F)),
              "address 4, command 13, customer 0x800F");
    EXPECT_EQ(protocols::describeKey(pressOf("Sony20", 2, 1, 3)),
              "address 2, command 1, extended 3");
}

// The variant a key is sent as: the first of its row's that holds it.
struct SendCase {
    std::string row;
    protocols::Code code;
    std::string variant;  // empty: none can hold it
};

void PrintTo(const SendCase& c, std::ostream* out) {
    *out << c.row << " " << c.variant;
}

class SentAs : public testing::TestWithParam<SendCase> {};

TEST_P(SentAs, TheFirstVariantThatHoldsTheKey) {
    const SendCase& c = GetParam();
    const protocols::Variant* variant = protocols::variantFor(*protocols::rowNamed(c.row), c.code);
    EXPECT_EQ(variant != nullptr ? std::string(variant->name) : "", c.variant);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SentAs,
    testing::Values(
        SendCase{"NEC", {0xFF, 0x12, {}, 0}, "NEC"},
        SendCase{"NEC", {0x100, 0x12, {}, 0}, "NECext"},
        SendCase{"NEC", {0x10000, 0x12, {}, 0}, "NEC42ext"},
        SendCase{"NEC", {0x4000000, 0x12, {}, 0}, ""}, SendCase{"NEC", {0x40, 0x100, {}, 0}, ""},
        SendCase{"Sony", {31, 127, {}, 0}, "Sony12"}, SendCase{"Sony", {32, 127, {}, 0}, "Sony15"},
        SendCase{"Sony", {31, 127, 255, 0}, "Sony20"}, SendCase{"Sony", {32, 127, 255, 0}, ""},
        SendCase{"RC-6", {255, 255, {}, 1}, "RC-6"}, SendCase{"RC-6", {4, 13, 0x800F, 1}, "RC-6A"},
        SendCase{"RC-6", {200, 13, 0x8123, 1}, "RC-6A"},
        SendCase{"RC-6", {200, 13, 0x7F, 1}, "RC-6A"},
        // Neither 8 bits with the first 0 nor 16 with the first 1.
        SendCase{"RC-6", {200, 13, 0x0123, 1}, ""}, SendCase{"RC-5", {31, 63, {}, 1}, "RC-5"},
        SendCase{"RC-5", {31, 64, {}, 1}, ""}, SendCase{"RC-5X", {31, 64, {}, 1}, "RC-5X"},
        SendCase{"RC-5X", {31, 63, {}, 1}, ""},
        SendCase{"Kaseikyo", {0x123, 0x45, 0x2002, 0}, "Kaseikyo"},
        SendCase{"Kaseikyo", {0x123, 0x45, {}, 0}, ""}),
    [](const testing::TestParamInfo<SendCase>& p) {
        std::string name = p.param.row + "_" + std::to_string(p.index);
        std::erase(name, '-');
        return name;
    });

struct NominalCase {
    std::string protocol;
    std::int64_t lengthNs;
    std::optional<std::int64_t> nominalNs;
};

void PrintTo(const NominalCase& c, std::ostream* out) {
    *out << c.protocol << " " << c.lengthNs;
}

class Nominal : public testing::TestWithParam<NominalCase> {};

TEST_P(Nominal, TheNearestOfTheRowsLengths) {
    const NominalCase& c = GetParam();
    const std::optional<protocols::Nominal> nominal =
        protocols::nominalLength(c.protocol, c.lengthNs);
    ASSERT_EQ(nominal.has_value(), c.nominalNs.has_value());
    if (nominal) {
        EXPECT_EQ(nominal->nominalNs, *c.nominalNs);
        EXPECT_EQ(nominal->differenceNs, c.lengthNs - *c.nominalNs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, Nominal,
    testing::Values(
        NominalCase{"RC-5", 930'000, 888'889}, NominalCase{"RC-5", 1'800'000, 1'777'778},
        NominalCase{"RC-5X", 1'700'000, 1'777'778}, NominalCase{"NEC", 9'100'000, 9'000'000},
        NominalCase{"NECext", 1'700'000, 1'687'500},
        NominalCase{"NEC", 2'300'000, 2'250'000},  // the repeat code's space
        NominalCase{"Samsung", 4'400'000, 4'500'000}, NominalCase{"Sony12", 1'250'000, 1'200'000},
        NominalCase{"RC-6", 1'400'000, 1'333'333}, NominalCase{"Kaseikyo", 1'700'000, 1'728'000},
        NominalCase{"unknown", 900'000, std::nullopt},
        NominalCase{"Motorola", 900'000, std::nullopt}),
    [](const testing::TestParamInfo<NominalCase>& p) {
        std::string name = p.param.protocol + "_" + std::to_string(p.param.lengthNs);
        std::erase(name, '-');
        return name;
    });

// The lengths a test may change one at a time, each by its name.
TEST(Rows, TimingsByName) {
    const auto names = [](std::string_view row) {
        return strings(protocols::timingNames(*protocols::rowNamed(row)));
    };
    EXPECT_EQ(names("NEC"), (std::vector<std::string>{"unit", "leader burst", "leader space",
                                                      "0 burst", "0 space", "1 burst", "1 space",
                                                      "stop burst", "repeat code burst",
                                                      "repeat code space", "repeat period"}));
    EXPECT_EQ(names("Sony"),
              (std::vector<std::string>{"unit", "leader burst", "leader space", "0 burst",
                                        "0 space", "1 burst", "1 space", "repeat period"}));
    EXPECT_EQ(names("RC-6"), (std::vector<std::string>{"unit", "leader burst", "leader space",
                                                       "long half", "repeat period"}));
    EXPECT_EQ(names("RC-5"), (std::vector<std::string>{"unit", "repeat period"}));
    EXPECT_EQ(names("unknown"), std::vector<std::string>{});
    const protocols::Protocol& nec = *protocols::rowNamed("NEC");
    const protocols::Protocol longer = protocols::withTimingScaled(nec, "1 space", 1.1);
    EXPECT_DOUBLE_EQ(protocols::timingValue(longer, "1 space"), 3.3);
    EXPECT_DOUBLE_EQ(protocols::timingValue(longer, "0 space"), 1.0);
    EXPECT_DOUBLE_EQ(protocols::timingValue(nec, "1 space"), 3.0);
}

}  // namespace
}  // namespace protocols_test
