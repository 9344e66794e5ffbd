// SPDX-License-Identifier: MIT
// Every protocol's encoder and reader together: values at the edges of each field, across
// the remote's clock and the receiver's widening that the readers state they take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

struct Case {
    std::string name;
    Encode encode;
    Expected expected;
};

std::vector<Case> cases() {
    using protocols::appendJvc;
    using protocols::appendKaseikyo;
    using protocols::appendNec;
    using protocols::appendRc5x;
    using protocols::appendRc6;
    using protocols::appendSamsung;
    using protocols::appendSony;
    return {
        {"NecZeros",
         [](LevelWriter& w) { appendNec(w, 0x00, 0x00); },
         {"NEC", 0x00, 0x00, {}, {}, true}},
        {"NecOnes",
         [](LevelWriter& w) { appendNec(w, 0xFF, 0xFF); },
         {"NEC", 0xFF, 0xFF, {}, {}, true}},
        {"NecMixed",
         [](LevelWriter& w) { appendNec(w, 0x40, 0x12); },
         {"NEC", 0x40, 0x12, {}, {}, true}},
        {"NecExtended",
         [](LevelWriter& w) { appendNec(w, 0x1234, 0xAA); },
         {"NECext", 0x1234, 0xAA, {}, {}, true}},
        {"NecExtendedOnes",
         [](LevelWriter& w) { appendNec(w, 0xFFFF, 0x55); },
         {"NECext", 0xFFFF, 0x55, {}, {}, true}},
        {"SamsungZeros",
         [](LevelWriter& w) { appendSamsung(w, 0x00, 0x00); },
         {"Samsung", 0x00, 0x00, {}, {}, true}},
        {"SamsungOnes",
         [](LevelWriter& w) { appendSamsung(w, 0xFF, 0xFF); },
         {"Samsung", 0xFF, 0xFF, {}, {}, true}},
        {"SamsungTv",
         [](LevelWriter& w) { appendSamsung(w, 0x07, 0x02); },
         {"Samsung", 0x07, 0x02, {}, {}, true}},
        {"Sony12Zeros", [](LevelWriter& w) { appendSony(w, 12, 0, 0); }, {"Sony12", 0, 0}},
        {"Sony12Ones", [](LevelWriter& w) { appendSony(w, 12, 127, 31); }, {"Sony12", 31, 127}},
        {"Sony15", [](LevelWriter& w) { appendSony(w, 15, 0x15, 0xFF); }, {"Sony15", 0xFF, 0x15}},
        {"Sony15Zeros", [](LevelWriter& w) { appendSony(w, 15, 0, 0); }, {"Sony15", 0, 0}},
        {"Sony20",
         [](LevelWriter& w) { appendSony(w, 20, 127, 31, 255); },
         {"Sony20", 31, 127, 255}},
        {"Sony20Mixed",
         [](LevelWriter& w) { appendSony(w, 20, 0x2A, 0x1A, 0x01); },
         {"Sony20", 0x1A, 0x2A, 0x01}},
        {"JvcZeros", [](LevelWriter& w) { appendJvc(w, 0x00, 0x00, true); }, {"JVC", 0x00, 0x00}},
        {"JvcOnes", [](LevelWriter& w) { appendJvc(w, 0xFF, 0xFF, true); }, {"JVC", 0xFF, 0xFF}},
        {"JvcMixed", [](LevelWriter& w) { appendJvc(w, 0x03, 0x17, true); }, {"JVC", 0x03, 0x17}},
        {"KaseikyoPanasonic",
         [](LevelWriter& w) { appendKaseikyo(w, 0x2002, 0x000, 0x00); },
         {"Kaseikyo", 0x000, 0x00, 0x2002, {}, true}},
        {"KaseikyoOnes",
         [](LevelWriter& w) { appendKaseikyo(w, 0xFFFF, 0xFFF, 0xFF); },
         {"Kaseikyo", 0xFFF, 0xFF, 0xFFFF, {}, true}},
        {"KaseikyoMixed",
         [](LevelWriter& w) { appendKaseikyo(w, 0x2002, 0x801, 0x3D); },
         {"Kaseikyo", 0x801, 0x3D, 0x2002, {}, true}},
        {"Rc5xLowest", [](LevelWriter& w) { appendRc5x(w, 0, 0, 64); }, {"RC-5X", 0, 64, {}, 0}},
        {"Rc5xHighest",
         [](LevelWriter& w) { appendRc5x(w, 1, 31, 127); },
         {"RC-5X", 31, 127, {}, 1}},
        {"Rc5xMixed", [](LevelWriter& w) { appendRc5x(w, 1, 10, 85); }, {"RC-5X", 10, 85, {}, 1}},
        {"Rc6Zeros", [](LevelWriter& w) { appendRc6(w, 0, {}, 0, 0); }, {"RC-6", 0, 0, {}, 0}},
        {"Rc6Ones",
         [](LevelWriter& w) { appendRc6(w, 1, {}, 0xFF, 0xFF); },
         {"RC-6", 0xFF, 0xFF, {}, 1}},
        {"Rc6Mixed",
         [](LevelWriter& w) { appendRc6(w, 1, {}, 0x04, 0x0C); },
         {"RC-6", 0x04, 0x0C, {}, 1}},
        {"Rc6aShortCustomer",
         [](LevelWriter& w) { appendRc6(w, 0, 0x7F, 0x01, 0x80); },
         {"RC-6A", 0x01, 0x80, 0x7F, 0}},
        {"Rc6aLongCustomer",
         [](LevelWriter& w) { appendRc6(w, 1, 0xFFFF, 0xFF, 0x00); },
         {"RC-6A", 0xFF, 0x00, 0xFFFF, 1}},
        {"Rc6aMceToggleInAddress",
         [](LevelWriter& w) { appendRc6(w, 0, 0x800F, 0x84, 0x0D); },
         {"RC-6A", 0x04, 0x0D, 0x800F, 1}},
    };
}

// The remote's clock and the receiver's widening, as each reader's header states it takes.
struct Timing {
    const char* name;
    protocols::EncoderTiming timing;
};

const Timing kTimings[] = {
    {"Nominal", {1.0, 0}},
    {"Slow14Percent", {1.14, 0}},
    {"Fast14Percent", {0.86, 0}},
    {"Widened200us", {1.0, 200 * kUs}},
    {"Narrowed200us", {1.0, -200 * kUs}},
    {"Slow10PercentWidened150us", {1.1, 150 * kUs}},
    {"Slow10PercentNarrowed150us", {1.1, -150 * kUs}},
    {"Fast10PercentWidened150us", {0.9, 150 * kUs}},
    {"Fast10PercentNarrowed150us", {0.9, -150 * kUs}},
};

struct Param {
    Case frame;
    Timing timing;
};

std::vector<Param> params() {
    std::vector<Param> all;
    for (const Case& c : cases()) {
        for (const Timing& t : kTimings) {
            all.push_back({c, t});
        }
    }
    return all;
}

class RoundTrip : public testing::TestWithParam<Param> {};

TEST_P(RoundTrip, ReadsWhatWasSent) {
    const Param& p = GetParam();
    const std::vector<protocols::Frame> frames =
        framesOf(captureOf(p.frame.encode, p.timing.timing));
    ASSERT_EQ(frames.size(), 1u) << testing::PrintToString(frames);
    EXPECT_EQ(expectedOf(frames[0]), p.frame.expected);
    EXPECT_TRUE(frames[0].errors.empty());
    EXPECT_GE(frames[0].startNs, kLeadingIdleNs - 300 * kUs);
    EXPECT_LT(frames[0].startNs, frames[0].endNs);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RoundTrip, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param>& param) {
                             return param.param.frame.name + "_" + param.param.timing.name;
                         });

// The scope's rows: every bit on the first, the protocol's fields in order on the second,
// each within the frame and after the one before.
struct FieldsCase {
    std::string name;
    Encode encode;
    std::size_t bits;
    std::vector<std::string> fields;
};

class ScopeFields : public testing::TestWithParam<FieldsCase> {};

TEST_P(ScopeFields, BitsAndFieldsInOrder) {
    const FieldsCase& c = GetParam();
    const std::vector<protocols::Frame> frames = framesOf(captureOf(c.encode));
    ASSERT_EQ(frames.size(), 1u);
    const protocols::Frame& frame = frames[0];
    std::vector<std::string> names;
    std::size_t bits = 0;
    std::int64_t lastBitEnd = frame.startNs;
    for (const protocols::Field& field : frame.fields) {
        EXPECT_GE(field.startNs, frame.startNs) << field.name;
        EXPECT_LE(field.endNs, frame.endNs + 2 * kMs) << field.name;
        EXPECT_LT(field.startNs, field.endNs) << field.name;
        if (field.row == 0) {
            ++bits;
            EXPECT_GE(field.startNs, lastBitEnd - kUs) << "bit " << bits;
            lastBitEnd = field.endNs;
        } else {
            names.push_back(field.name);
        }
    }
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(names, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, ScopeFields,
    testing::Values(
        FieldsCase{
            "Nec",
            [](LevelWriter& w) { protocols::appendNec(w, 0x40, 0x12); },
            32,
            {"leader", "address", "address inverted", "command", "command inverted", "stop"}},
        FieldsCase{"NecExtended",
                   [](LevelWriter& w) { protocols::appendNec(w, 0x1234, 0x12); },
                   32,
                   {"leader", "address", "command", "command inverted", "stop"}},
        FieldsCase{"Samsung",
                   [](LevelWriter& w) { protocols::appendSamsung(w, 7, 2); },
                   32,
                   {"leader", "address", "address again", "command", "command inverted", "stop"}},
        FieldsCase{"Sony20",
                   [](LevelWriter& w) { protocols::appendSony(w, 20, 1, 2, 3); },
                   20,
                   {"leader", "command", "address", "extended"}},
        FieldsCase{"Jvc",
                   [](LevelWriter& w) { protocols::appendJvc(w, 1, 2, true); },
                   16,
                   {"leader", "address", "command", "stop"}},
        FieldsCase{"Kaseikyo",
                   [](LevelWriter& w) { protocols::appendKaseikyo(w, 0x2002, 1, 2); },
                   48,
                   {"leader", "maker", "maker parity", "address", "command", "parity", "stop"}},
        FieldsCase{"Rc5x",
                   [](LevelWriter& w) { protocols::appendRc5x(w, 1, 5, 70); },
                   14,
                   {"start", "command bit 6 inverted", "toggle", "address", "command"}},
        FieldsCase{"Rc6",
                   [](LevelWriter& w) { protocols::appendRc6(w, 1, {}, 4, 12); },
                   21,
                   {"leader", "start", "mode", "toggle", "address", "command"}},
        FieldsCase{
            "Rc6a",
            [](LevelWriter& w) { protocols::appendRc6(w, 0, 0x800F, 4, 12); },
            37,
            {"leader", "start", "mode", "trailer", "customer", "toggle", "address", "command"}},
        FieldsCase{"UnknownBiphase",
                   [](LevelWriter& w) { protocols::appendRc5x(w, 1, 5, 12); },
                   14,
                   {"bits"}},
        FieldsCase{"UnknownPulseDistance",
                   [](LevelWriter& w) {
                       w.burst(6'000'000);
                       w.space(3'000'000);
                       for (int i = 0; i < 12; ++i) {
                           w.burst(500'000);
                           w.space(i % 3 == 0 ? 1'500'000 : 500'000);
                       }
                       w.burst(500'000);
                   },
                   12,
                   {"leader", "bits"}}),
    [](const testing::TestParamInfo<FieldsCase>& param) { return param.param.name; });

}  // namespace
}  // namespace protocols_test
