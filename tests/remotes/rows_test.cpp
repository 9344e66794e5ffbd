// SPDX-License-Identifier: MIT
// The remotes' adapter onto the protocol rows: each key protocol's fields and carrier as the
// rows give them, a held key's frames at its row's repeat, and the fields no frame can send.
#include "remotes/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>

namespace {

using remotes::Code;

Code code(const char* protocol, std::uint32_t address, std::uint32_t command,
          std::optional<std::uint32_t> extra = {}) {
    Code c;
    c.protocol = protocol;
    c.address = address;
    c.command = command;
    c.extra = extra;
    return c;
}

TEST(RemoteRows, EachProtocolsFieldsAndCarrierAreItsRows) {
    struct Case {
        const char* protocol;
        int addressBits;
        int commandBits;
        int extraBits;
        bool toggle;
        std::uint32_t carrierHz;
    };
    const Case cases[] = {
        {"NEC", 8, 8, 0, false, 38'000},     {"NECext", 16, 16, 0, false, 38'000},
        {"Samsung", 8, 8, 0, false, 38'000}, {"Sony12", 5, 7, 0, false, 40'000},
        {"Sony15", 8, 7, 0, false, 40'000},  {"Sony20", 5, 7, 8, false, 40'000},
        {"JVC", 8, 8, 0, false, 38'000},     {"Kaseikyo", 12, 8, 16, false, 37'000},
        {"RC-5", 5, 6, 0, true, 36'000},     {"RC-5X", 5, 7, 0, true, 36'000},
        {"RC-6", 8, 8, 0, true, 36'000},     {"RC-6A", 8, 8, 16, true, 36'000},
    };
    ASSERT_EQ(remotes::rows().size(), std::size(cases));
    for (const Case& c : cases) {
        const remotes::RowFields* row = remotes::rowOf(c.protocol);
        ASSERT_NE(row, nullptr) << c.protocol;
        EXPECT_EQ(row->addressBits, c.addressBits) << c.protocol;
        EXPECT_EQ(row->commandBits, c.commandBits) << c.protocol;
        EXPECT_EQ(row->extraBits, c.extraBits) << c.protocol;
        EXPECT_EQ(row->toggle, c.toggle) << c.protocol;
        EXPECT_EQ(row->carrierHz, c.carrierHz) << c.protocol;
    }
    EXPECT_EQ(remotes::rowOf("RCA"), nullptr);  // a row that no key names yet
}

// A key held for two frames: from the first frame's first burst to the second's, or (where
// the row's frames follow a gap after the one before ended) the quiet run between them.
TEST(RemoteRows, AHeldKeysFramesFollowAtItsRowsRepeat) {
    struct Case {
        const char* name;
        Code code;
        bool gapAfterEnd;
        std::uint64_t expectedUs;
    };
    const Case cases[] = {
        {"NEC's repeat code 108 ms after the frame's start", code("NEC", 0x40, 0x12), false,
         108'000},
        {"Samsung's frame again every 108 ms", code("Samsung", 0x07, 0x02), false, 108'000},
        {"JVC's headerless frame every 55 ms", code("JVC", 0x03, 0x17), false, 55'000},
        {"Sony's frame every 45 ms", code("Sony12", 1, 21), false, 45'000},
        {"RC-5's frame every 128 half-bits", code("RC-5", 5, 12), false, 113'778},
        {"RC-6's frame every 240 units", code("RC-6", 3, 4), false, 106'667},
        {"Kaseikyo's frame 173 units after the one before ended",
         code("Kaseikyo", 0x123, 0x45, 0x2002), true, 74'736},
    };
    for (const Case& c : cases) {
        const remotes::Raw one = remotes::frameOf(c.code);
        const remotes::Raw two = remotes::pressOf(remotes::Key{"k", c.code, remotes::Repeat{2, 0}});
        ASSERT_GT(two.runsUs.size(), one.runsUs.size()) << c.name;
        const std::uint64_t firstUs =
            std::accumulate(one.runsUs.begin(), one.runsUs.end(), std::uint64_t{0});
        const std::uint64_t gapUs = two.runsUs[one.runsUs.size()];
        // Each run is rounded to the microsecond on its own: a sum of them strays by up to
        // half a microsecond a run.
        const double roundingUs = 0.5 * static_cast<double>(one.runsUs.size() + 1);
        const double gapRoundingUs = c.gapAfterEnd ? 1.0 : roundingUs;
        EXPECT_NEAR(static_cast<double>(c.gapAfterEnd ? gapUs : firstUs + gapUs),
                    static_cast<double>(c.expectedUs), gapRoundingUs)
            << c.name;
        EXPECT_NEAR(static_cast<double>(remotes::gapAfterUs(c.code)),
                    static_cast<double>(c.gapAfterEnd ? c.expectedUs : c.expectedUs - firstUs),
                    gapRoundingUs)
            << c.name;
        EXPECT_NEAR(static_cast<double>(remotes::repeatPeriodUs(c.code)),
                    static_cast<double>(c.gapAfterEnd ? firstUs + c.expectedUs : c.expectedUs),
                    gapRoundingUs)
            << c.name;
    }
}

TEST(RemoteRows, FieldsNoFrameSendsAreRefusedWithWhy) {
    struct Case {
        Code code;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {code("RC-6A", 127, 1, 0x800F), std::nullopt},
        {code("RC-6A", 128, 1, 0x800F),
         "an MCE remote's address 128 is above 127: its top bit is the toggle"},
        {code("RC-6A", 128, 1, 0x8001), std::nullopt},
        {code("RC-6A", 1, 1, 0x7F), std::nullopt},
        {code("RC-6A", 1, 1, 0x1234), "the fields fit none of RC-6A's frames (customer 0x1234)"},
        {code("NECext", 0x1234, 0xABCD), std::nullopt},
        {code("NEC", 0x40, 0x1FF), "command 511 does not fit NEC's 8 bits"},
        {code("Sony20", 1, 2, 256), "extra field 256 does not fit Sony20's 8 bits"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remotes::fieldError(c.code), c.error)
            << c.code.protocol << " " << c.code.address << "/" << c.code.command;
    }
    EXPECT_THROW(remotes::frameOf(code("RC-6A", 1, 1, 0x1234)), std::invalid_argument);
}

// NECext's 16-bit command is sent as the 32 bits stand, its high byte where the command's
// inverse would be.
TEST(RemoteRows, NecExtSendsItsCommandsCopyAsGiven) {
    const remotes::Raw raw = remotes::frameOf(code("NECext", 0x1234, 0xABCD));
    ASSERT_EQ(raw.runsUs.size(), 2u + 64u + 1u);
    std::uint32_t bits = 0;
    for (int i = 0; i < 32; ++i) {
        if (raw.runsUs[3 + 2 * static_cast<std::size_t>(i)] > 1'000) {
            bits |= 1u << i;
        }
    }
    EXPECT_EQ(bits, 0xABCD'1234u);
    const std::optional<remotes::Decoded> back = remotes::decode(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code.protocol, "NECext");
    EXPECT_EQ(back->code.address, 0x1234u);
    EXPECT_EQ(back->code.command, 0xABCDu);
}

}  // namespace
