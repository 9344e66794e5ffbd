// SPDX-License-Identifier: MIT
// Keys of every protocol row, and raw keys, written in every format and read back: what each
// format keeps, as one table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "remotes/formats.h"
#include "remotes/rows.h"

namespace {

using remotes::Code;
using remotes::Format;
using remotes::Key;
using remotes::Raw;
using remotes::Remote;
using remotes::Repeat;

// What a format gives back of a key.
enum class Back { Same, ToggleLost, Dropped };

struct Row {
    const char* key;
    Code code;
    // flipper, lircd, pronto, irdb, girr, broadlink, esphome, tasmota
    std::vector<Back> back;
};

constexpr Back S = Back::Same;
constexpr Back T = Back::ToggleLost;
constexpr Back D = Back::Dropped;

const std::vector<Format> kFormats{Format::Flipper, Format::Lircd,  Format::Pronto,
                                   Format::Irdb,    Format::Girr,   Format::Broadlink,
                                   Format::Esphome, Format::Tasmota};

// One key of every row; the formats' columns say what comes back.
const std::vector<Row> kKeys{
    //                                                        fl lirc pro irdb girr bl esp tas
    {"nec", {"NEC", 0x04, 0x08, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"necext", {"NECext", 0x6B86, 0x12, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"necext_copy_fails", {"NECext", 0x6B86, 0x3412, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"samsung", {"Samsung", 0x07, 0x02, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"sony12", {"Sony12", 0x01, 0x15, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"sony15", {"Sony15", 0x9A, 0x15, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"sony20", {"Sony20", 0x01, 0x15, 0x0B, {}}, {S, S, S, S, S, S, S, S}},
    {"jvc", {"JVC", 0x03, 0x17, {}, {}}, {S, S, S, S, S, S, S, S}},
    {"panasonic", {"Kaseikyo", 0x124, 0x3D, 0x2002, {}}, {S, S, S, S, S, S, S, S}},
    {"kaseikyo_other_maker", {"Kaseikyo", 0x124, 0x3D, 0x0301, {}}, {S, S, S, D, S, S, S, S}},
    {"rc5_toggled", {"RC-5", 0x05, 0x23, {}, 1}, {T, S, S, T, S, S, S, S}},
    {"rc5x", {"RC-5X", 0x05, 0x63, {}, 0}, {S, S, S, S, S, S, S, S}},
    {"rc6_toggled", {"RC-6", 0x04, 0x0C, {}, 1}, {T, S, S, T, S, S, S, S}},
    {"mce_toggled", {"RC-6A", 0x04, 0x0D, 0x800F, 1}, {S, S, S, T, S, S, S, S}},
    {"rc6a_short_customer", {"RC-6A", 0x04, 0x0D, 0x12, 0}, {S, S, S, D, S, S, S, S}},
};

Remote remoteOf(const Key& key) {
    return Remote{"TV", {key}};
}

// Written, read back, and its raw keys decoded as tarvik-convert does.
Remote throughFormat(const Remote& remote, Format format, remotes::Written& written) {
    written = remotes::writeRemote(remote, format);
    Remote back = remotes::readRemote(written.text, format, "TV");
    remotes::decodeRawKeys(back);
    return back;
}

TEST(RemoteRoundTrip, EveryRowThroughEveryFormatKeepsWhatTheTableSays) {
    for (const Row& row : kKeys) {
        for (std::size_t f = 0; f < kFormats.size(); ++f) {
            const Format format = kFormats[f];
            SCOPED_TRACE(std::string(row.key) + " through " +
                         std::string(remotes::factsOf(format).name));
            remotes::Written written;
            const Remote back =
                throughFormat(remoteOf(Key{row.key, row.code, Repeat{}}), format, written);
            if (row.back[f] == Back::Dropped) {
                ASSERT_EQ(written.warnings.size(), 1u);
                EXPECT_TRUE(written.warnings[0].dropped);
                EXPECT_TRUE(back.keys.empty());
                continue;
            }
            for (const remotes::Warning& warning : written.warnings) {
                EXPECT_FALSE(warning.dropped) << warning.what;
            }
            ASSERT_EQ(back.keys.size(), 1u);
            EXPECT_EQ(back.keys[0].name, row.key);
            const Code* code = back.keys[0].code();
            ASSERT_NE(code, nullptr) << "came back raw";
            Code expected = row.code;
            if (row.back[f] == Back::ToggleLost) {
                expected.toggle = 0;
            }
            EXPECT_EQ(*code, expected);
        }
    }
}

// Raw timings of no row (an air conditioner's state frame: a leader and 48 bits of pulse
// distance on an odd unit), with how close each format keeps them.
TEST(RemoteRoundTrip, RawKeysComeBackWithinEachFormatsResolution) {
    Raw raw{{3300, 1650}, 36'700, 0.4};
    for (int bit = 0; bit < 48; ++bit) {
        raw.runsUs.push_back(410);
        raw.runsUs.push_back((bit * 7) % 3 == 0 ? 1230 : 410);
    }
    raw.runsUs.push_back(410);
    struct Case {
        Format format;
        int toleranceUs;   // how far a run may come back
        bool carrierKept;  // to within 1 %
        bool dutyKept;
    };
    const std::vector<Case> cases{
        {Format::Flipper, 0, true, true},      {Format::Lircd, 0, true, true},
        {Format::Pronto, 14, true, false},     {Format::Girr, 0, true, true},
        {Format::Broadlink, 17, false, false}, {Format::Esphome, 0, true, false},
        {Format::Tasmota, 0, true, false},     {Format::Mode2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(remotes::factsOf(c.format).name));
        remotes::Written written;
        const Remote back = throughFormat(remoteOf(Key{"AC_ON", raw, Repeat{}}), c.format, written);
        ASSERT_EQ(back.keys.size(), 1u);
        const Raw* got = back.keys[0].raw();
        ASSERT_NE(got, nullptr) << "a row read it";
        ASSERT_EQ(got->runsUs.size(), raw.runsUs.size());
        for (std::size_t i = 0; i < raw.runsUs.size(); ++i) {
            EXPECT_LE(std::abs(static_cast<int>(got->runsUs[i]) - static_cast<int>(raw.runsUs[i])),
                      c.toleranceUs)
                << "run " << i;
        }
        if (c.carrierKept) {
            ASSERT_TRUE(got->carrierHz.has_value());
            EXPECT_NEAR(*got->carrierHz, 36'700, 367);
        } else {
            EXPECT_NE(got->carrierHz, std::optional<std::uint32_t>(36'700));
        }
        EXPECT_EQ(got->dutyCycle.has_value(), c.dutyKept);
    }
}

TEST(RemoteRoundTrip, IrdbDropsRawKeysAndSaysSo) {
    const Remote remote{"TV", {Key{"AC", Raw{{3300, 1650, 410}, {}, {}}, Repeat{}}}};
    const remotes::Written written = remotes::writeRemote(remote, Format::Irdb);
    ASSERT_EQ(written.warnings.size(), 1u);
    EXPECT_TRUE(written.warnings[0].dropped);
    EXPECT_EQ(written.text, "functionname,protocol,device,subdevice,function\n");
}

// Rows not read here yet are kept as the file named them, and dropped where a format needs
// timings.
TEST(RemoteRoundTrip, RowsNotReadYetAreKeptWhereTheFormatNamesThemAndDroppedElsewhere) {
    const Remote remote{"TV", {Key{"rca", Code{"RCA", 0x0F, 0x54, {}, {}}, Repeat{}}}};
    struct Case {
        Format format;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{Format::Flipper, true},
                                           {Format::Irdb, true},
                                           {Format::Girr, true},
                                           {Format::Lircd, false},
                                           {Format::Pronto, false},
                                           {Format::Broadlink, false},
                                           {Format::Esphome, false},
                                           {Format::Tasmota, false},
                                           {Format::Mode2, false}}) {
        SCOPED_TRACE(std::string(remotes::factsOf(c.format).name));
        const remotes::Written written = remotes::writeRemote(remote, c.format);
        if (c.kept) {
            EXPECT_TRUE(written.warnings.empty());
            const Remote back = remotes::readRemote(written.text, c.format, "TV");
            ASSERT_EQ(back.keys.size(), 1u);
            EXPECT_EQ(*back.keys[0].code(), (Code{"RCA", 0x0F, 0x54, {}, {}}));
        } else {
            ASSERT_EQ(written.warnings.size(), 1u);
            EXPECT_TRUE(written.warnings[0].dropped);
        }
    }
}

TEST(RemoteRoundTrip, ARemoteOfManyKeysKeepsItsNameAndEveryKey) {
    Remote remote{"Living room TV", {}};
    for (const Row& row : kKeys) {
        if (row.back[3] == Back::Same) {  // what every format keeps whole
            remote.keys.push_back(Key{row.key, row.code, Repeat{}});
        }
    }
    for (const Format format : {Format::Flipper, Format::Girr, Format::Irdb, Format::Pronto}) {
        SCOPED_TRACE(std::string(remotes::factsOf(format).name));
        remotes::Written written;
        Remote back = throughFormat(remote, format, written);
        ASSERT_EQ(back.keys.size(), remote.keys.size());
        for (std::size_t i = 0; i < remote.keys.size(); ++i) {
            EXPECT_EQ(back.keys[i].name, remote.keys[i].name);
            EXPECT_EQ(back.keys[i].signal, remote.keys[i].signal);
        }
    }
    // lircd.conf groups the keys by protocol, one block each, and names the first after the
    // remote without its spaces.
    remotes::Written written;
    const Remote lirc = throughFormat(remote, Format::Lircd, written);
    EXPECT_EQ(lirc.name, "Living_room_TV");
    EXPECT_EQ(lirc.keys.size(), remote.keys.size());
}

}  // namespace
