// SPDX-License-Identifier: MIT
// The table of protocols: one row each, in the order the search tries them (RC-5 as the
// window reads it first, the unknown signal's summary last of all), and what is read from it.
//
// A row's tolerance is what its reader states it takes; "Measured" gives what
// bench/protocol_tolerance found with 48 keys read by the whole table: every key read right
// with the remote's clock that far off either way, bursts widened or narrowed that far, and
// that far with the clock 10 % off as well.
#include "protocols/protocols.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "protocols/biphase.h"
#include "protocols/pulse_code.h"
#include "protocols/rc5_reader.h"
#include "protocols/reading.h"
#include "protocols/unknown.h"
#include "rc5/protocol.h"

namespace protocols {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr double kNsPerUsDouble = 1'000.0;

// The fields of a row, as the table writes them.
constexpr FieldDesc field(std::string_view name, int width, Role role, Notation notation) {
    return FieldDesc{.name = name, .width = width, .role = role, .notation = notation};
}
constexpr std::uint32_t allBits(int width) {
    return (std::uint32_t{1} << width) - 1;
}
constexpr FieldDesc fixedBits(std::string_view name, int width, std::uint32_t bits) {
    return FieldDesc{
        .name = name, .width = width, .role = Role::Fixed, .mask = allBits(width), .match = bits};
}
constexpr FieldDesc checkOf(std::string_view name, int width, Check check) {
    return FieldDesc{.name = name,
                     .width = width,
                     .role = Role::Check,
                     .notation = Notation::Hex,
                     .check = check};
}

constexpr Notation kHex = Notation::Hex;
constexpr Notation kDecimal = Notation::Decimal;

// --- RC-5, read by the window's own decoder ------------------------------------------------
//
// Two start bits, the toggle bit, 5 bits of address and 6 of command, most significant first,
// Manchester coded on a half-bit of 32 cycles of the 36 kHz carrier (a 1 a quiet half then a
// burst). The receiver misses the first half of the first start bit. A held key sends the
// frame again every 128 half-bits. Its facts are rc5/protocol.h's.
//
// Tolerance: the window's decoder reads a remote whose clock is up to 12 % off (its timing
// table, bench/tolerance_table). Its first look at the start pattern comes a quarter bit and
// a half-bit after the first burst began: a first burst of 2 ms or more never passes it, and
// the replay is not tried there.
constexpr double kRc5HalfBitNs = rc5::kNominalHalfBitUs * kNsPerUsDouble;
constexpr std::int64_t kRc5LongestFirstBurstNs = 2 * kMs;
static_assert(kRc5LongestFirstBurstNs >
              (rc5::kQuarterBitUs + rc5::kDecoderHalfBitUs) * 1'000 + rc5::kQuarterBitUs * 1'000);

constexpr std::array kRc5Fields{
    fixedBits("start", rc5::kStartBits, 0b11),
    field("toggle", rc5::kControlBits, Role::Toggle, kDecimal),
    field("address", rc5::kAddressBits, Role::Address, kDecimal),
    field("command", rc5::kCommandBits, Role::Command, kDecimal),
};
constexpr std::array kRc5Variants{Variant{"RC-5", kRc5Fields}};

// --- RC-5X, RC-5's extended form -----------------------------------------------------------
//
// RC-5's frame, whose second start bit carries the command's seventh bit inverted, so that
// commands 64 to 127 send it as 0. This row takes only those: a frame whose second start bit
// is 1 is plain RC-5, which the window reads. Its first burst is the second half of start
// bit 1 and the first half of start bit 2: two half-bits long.
//
// Tolerance: each level is taken as the whole number of half-bits nearest to its length, one
// or two, so that a level may stray by anything short of half a half-bit (444 µs).
// Measured: clock 25 % off, widening 440 µs, 260 µs at 10 % off.
constexpr std::array kRc5xFields{
    fixedBits("start", 1, 1),
    FieldDesc{.name = "command bit 6 inverted",
              .width = 1,
              .role = Role::Command,
              .shift = rc5::kCommandBits,
              .inverted = true,
              .mask = 1,
              .match = 0},
    field("toggle", rc5::kControlBits, Role::Toggle, kDecimal),
    field("address", rc5::kAddressBits, Role::Address, kDecimal),
    field("command", rc5::kCommandBits, Role::Command, kDecimal),
};
constexpr std::array kRc5xVariants{Variant{"RC-5X", kRc5xFields}};

// --- RC-6 and RC-6A ------------------------------------------------------------------------
//
// A leader of a 6-unit burst and a 2-unit space (a unit is 16 cycles of the 36 kHz carrier),
// then Manchester bits two units long, a 1 a burst then a quiet unit: the start bit (always
// 1), three mode bits, the trailer bit (twice as long: the toggle), then the data, most
// significant first. Mode 0: 8 bits of address and 8 of command. Mode 6 (RC-6A): a customer
// code of 16 bits when its first bit is 1, of 8 when it is 0, then 8 bits of address and 8
// of command. Microsoft's MCE remotes (customer 0x800F) send the toggle in the address's top
// bit instead. A held key sends the frame again every 240 units (106.7 ms).
//
// Tolerance: the unit and the receiver's widening are measured on the leader; the unit may be
// 15 % off 444.444 µs and the widening up to 300 µs either way. Each level is then taken as
// the whole number of units nearest to its length, one to three.
// Measured: clock 14.5 % off, bursts 300 µs narrower to 290 µs wider, 300 µs at 10 % off.
constexpr double kRc6UnitNs = 16.0 / 36'000.0 * 1e9;
constexpr FieldDesc kRc6Start = fixedBits("start", 1, 1);
constexpr FieldDesc kRc6Mode0 = fixedBits("mode", 3, 0);
constexpr FieldDesc kRc6Mode6 = fixedBits("mode", 3, 6);
constexpr FieldDesc kRc6Toggle{
    .name = "toggle", .width = 1, .role = Role::Toggle, .longHalves = true};
constexpr FieldDesc kRc6Address = field("address", 8, Role::Address, kDecimal);
constexpr FieldDesc kRc6Command = field("command", 8, Role::Command, kDecimal);
// RC-6A's customer, in hex; its bits as sent, masked, as `match`.
constexpr FieldDesc rc6Customer(int width, std::uint32_t mask, std::uint32_t match) {
    return FieldDesc{.name = "customer",
                     .width = width,
                     .role = Role::Extra,
                     .notation = kHex,
                     .mask = mask,
                     .match = match};
}
constexpr std::array kRc6Mode0Fields{kRc6Start, kRc6Mode0, kRc6Toggle, kRc6Address, kRc6Command};
constexpr std::array kRc6MceFields{
    kRc6Start,
    kRc6Mode6,
    // MCE remotes leave the trailer alone: any value reads.
    FieldDesc{.name = "trailer", .width = 1, .role = Role::Fixed, .longHalves = true},
    rc6Customer(16, 0xFFFF, 0x800F),
    field("toggle", 1, Role::Toggle, kDecimal),
    field("address", 7, Role::Address, kDecimal),
    kRc6Command,
};
constexpr std::array kRc6LongCustomerFields{
    kRc6Start, kRc6Mode6, kRc6Toggle, rc6Customer(16, 0x8000, 0x8000), kRc6Address, kRc6Command,
};
constexpr std::array kRc6ShortCustomerFields{
    kRc6Start, kRc6Mode6, kRc6Toggle, rc6Customer(8, 0x80, 0x00), kRc6Address, kRc6Command,
};
constexpr std::array kRc6Variants{
    Variant{"RC-6", kRc6Mode0Fields},
    Variant{"RC-6A", kRc6MceFields},
    Variant{"RC-6A", kRc6LongCustomerFields},
    Variant{"RC-6A", kRc6ShortCustomerFields},
};

// --- NEC and NECext ------------------------------------------------------------------------
//
// A 9 ms burst and a 4.5 ms space lead 32 bits, the first sent lowest, each a 562.5 µs burst
// and a space of one unit for a 0 or three for a 1: the address, the address inverted, the
// command, the command inverted; a stop burst ends the last space. Where the address's copy
// is not its inverse, the two bytes are one 16-bit address (the extended form, "NECext"). A
// held key sends, after the frame, a repeat code every 108 ms: a 9 ms burst, a 2.25 ms space
// and a stop burst (a frame of its own, named "NEC" after either form). `valid` holds when
// the command's copy is its inverse.
//
// Tolerance: every burst and space within 15 % of its length plus 200 µs of receiver
// widening either way; a bit is told by its burst and space together (within 15 %), which
// widening leaves alone. A frame must be followed by at least 4 ms of quiet line.
// Measured: clock 15 % off, widening 280 µs, 220 µs at 10 % off.
constexpr double kNecUnitNs = 562'500;  // 21.33 cycles of the 38 kHz carrier
constexpr Tolerance kNecTolerance{15, 200'000};
constexpr std::int64_t kNecMinGapNs = 4 * kMs;
constexpr int kNecCommandBits = 8;
// NEC's fields with an address of `addressBits`: the address and its inverse (a failed
// inverse names the extended form), the command and its inverse.
constexpr std::array<FieldDesc, 4> necFields(int addressBits) {
    return {
        field("address", addressBits, Role::Address, kHex),
        checkOf("address inverted", addressBits, Check{CheckKind::Inverse, 0, addressBits, true}),
        field("command", kNecCommandBits, Role::Command, kHex),
        checkOf("command inverted", kNecCommandBits,
                Check{CheckKind::Inverse, 2 * addressBits, kNecCommandBits, false}),
    };
}
// The extended form: both halves one address of twice the width.
constexpr std::array<FieldDesc, 3> necExtFields(int addressBits) {
    return {
        field("address", 2 * addressBits, Role::Address, kHex),
        field("command", kNecCommandBits, Role::Command, kHex),
        checkOf("command inverted", kNecCommandBits,
                Check{CheckKind::Inverse, 2 * addressBits, kNecCommandBits, false}),
    };
}
constexpr std::array kNecFields = necFields(8);
constexpr std::array kNecExtFields = necExtFields(8);
// The 42-bit form (Sanyo's LC7461 and the remotes built on it): 13 bits of address, the
// address inverted, the command and the command inverted, on NEC's leader, bits, stop burst
// and repeat code; where the address's copy is not its inverse, the two halves are one
// 26-bit address ("NEC42ext"). The kernel names the same frame "sanyo": no length or field
// tells the two apart, so the frames read as NEC42 and --protocol takes Sanyo for them too.
constexpr std::array kNec42Fields = necFields(13);
constexpr std::array kNec42ExtFields = necExtFields(13);
constexpr std::array kNecVariants{
    Variant{"NEC", kNecFields},
    Variant{"NECext", kNecExtFields},
    Variant{.name = "NEC42", .fields = kNec42Fields, .alsoNamed = "Sanyo"},
    Variant{"NEC42ext", kNec42ExtFields},
};

// --- Samsung -------------------------------------------------------------------------------
//
// NEC's bits after a leader of 4.5 ms burst and 4.5 ms space, the first sent lowest: the
// address, the address again, the command and the command inverted; a stop burst. A held key
// sends the whole frame again every 108 ms. `valid` holds when the address's copy is equal
// and the command's copy inverted. NEC's tolerance and gap.
// Measured: clock 15 % off, widening 280 µs, 220 µs at 10 % off.
constexpr std::array kSamsungFields{
    field("address", 8, Role::Address, kHex),
    checkOf("address again", 8, Check{CheckKind::Copy, 0, 8, false}),
    field("command", 8, Role::Command, kHex),
    checkOf("command inverted", 8, Check{CheckKind::Inverse, 16, 8, false}),
};
constexpr std::array kSamsungVariants{Variant{"Samsung", kSamsungFields}};

// --- Samsung36 ----------------------------------------------------------------------------
//
// Samsung's 36-bit frame: a 9-unit burst and a 9-unit space on a 500 µs unit lead 16 bits of
// address (device and subdevice) with NEC's coding, the first sent lowest; a one-unit burst
// and a 9-unit space part them from 4 extended bits, the command and the command inverted; a
// stop burst. A held key sends the whole frame again 118 units (59 ms) after the one before
// ended. `valid` holds when the command's copy is its inverse.
//
// Tolerance: NEC's. The pause's space is longer than the quiet line that ends a frame, so the
// pause is read where the bits reach it, not taken for the frame's end.
constexpr double kSamsung36UnitNs = 500'000;  // 19 cycles of the 38 kHz carrier
constexpr std::array kSamsung36Fields{
    field("address", 16, Role::Address, kHex),
    field("extended", 4, Role::Extra, kHex),
    field("command", 8, Role::Command, kHex),
    checkOf("command inverted", 8, Check{CheckKind::Inverse, 20, 8, false}),
};
constexpr std::array kSamsung36Variants{Variant{"Samsung36", kSamsung36Fields}};

// --- JVC -----------------------------------------------------------------------------------
//
// The first frame of a press has an 8.4 ms leader burst and a 4.2 ms space; then 16 bits
// with NEC's coding on a 525 µs unit, the first sent lowest: 8 of address, 8 of command; a
// stop burst ends the last space. A held key sends the frame again every 55 ms (50 to 60 ms),
// without the leader.
//
// Tolerance: NEC's. A frame without its leader is read only where it follows a stop burst by
// a gap of at least 4 ms and at most the repeat period, as a repeat does.
// Measured: clock 15 % off, widening 270 µs, 220 µs at 10 % off.
constexpr std::array kJvcFields{
    field("address", 8, Role::Address, kHex),
    field("command", 8, Role::Command, kHex),
};
constexpr std::array kJvcVariants{Variant{"JVC", kJvcFields}};

// --- Kaseikyo ------------------------------------------------------------------------------
//
// The 48-bit frame of Panasonic and the other makers that share it. A 3.456 ms burst and a
// 1.728 ms space lead 48 bits with NEC's coding on a 432 µs unit, the first sent lowest: 16
// bits of maker code (Panasonic 0x2002), 4 bits of the maker code's parity (its four nibbles
// exclusive-ored), 12 bits of address, 8 of command, and 8 of parity (the three bytes before
// it exclusive-ored); a stop burst. A held key sends the whole frame again 173 units (74.7 ms)
// after the one before ended. `valid` holds when both parities do.
//
// Tolerance: NEC's. Measured: clock 15 % off, widening 260 µs, 220 µs at 10 % off.
constexpr double kKaseikyoUnitNs = 432'000;  // 16 cycles of the 37 kHz carrier
constexpr std::array kKaseikyoFields{
    field("maker", 16, Role::Extra, kHex),
    checkOf("maker parity", 4, Check{CheckKind::Xor, 0, 16, false}),
    field("address", 12, Role::Address, kHex),
    field("command", 8, Role::Command, kHex),
    checkOf("parity", 8, Check{CheckKind::Xor, 16, 24, false}),
};
constexpr std::array kKaseikyoVariants{Variant{"Kaseikyo", kKaseikyoFields}};

// --- Sony SIRC in its 12-, 15- and 20-bit forms --------------------------------------------
//
// A 2.4 ms leader burst and a 0.6 ms space lead the bits, each a burst of 1.2 ms for a 1 or
// 0.6 ms for a 0 and a 0.6 ms space, the first sent lowest: 7 bits of command, then 5 of
// address (12 bits), 8 of address (15 bits), or 5 of address and 8 extended (20 bits). No
// stop burst: the frame ends with its last bit's burst. A held key sends the frame again
// every 45 ms, and every press sends it at least three times. The forms differ only in their
// length: a 20-bit frame cut off after 12 or 15 bits reads as the shorter form.
//
// Tolerance: the unit and the receiver's widening are measured on the leader; the unit may
// be 15 % off 600 µs, the widening up to 250 µs either way. Each level must then lie within
// 30 % of a unit of its place. A frame must be followed by at least 5 ms of quiet line.
// Measured: clock 15 % off, widening 250 µs, 250 µs at 10 % off.
constexpr std::array kSony12Fields{
    field("command", 7, Role::Command, kDecimal),
    field("address", 5, Role::Address, kDecimal),
};
constexpr std::array kSony15Fields{
    field("command", 7, Role::Command, kDecimal),
    field("address", 8, Role::Address, kDecimal),
};
constexpr std::array kSony20Fields{
    field("command", 7, Role::Command, kDecimal),
    field("address", 5, Role::Address, kDecimal),
    field("extended", 8, Role::Extra, kDecimal),
};
constexpr std::array kSonyVariants{
    Variant{"Sony12", kSony12Fields},
    Variant{"Sony15", kSony15Fields},
    Variant{"Sony20", kSony20Fields},
};

// --- RCA -----------------------------------------------------------------------------------
//
// A leader of an 8-unit burst and an 8-unit space on a 460 µs unit (of the 58 kHz carrier),
// then 24 bits, the first sent highest, each a one-unit burst and a space of two units for a
// 0 or four for a 1: 4 bits of address, 8 of command, then both again inverted; a stop burst.
// A held key sends the whole frame again 16 units after the one before ended. `valid` holds
// when both inverted halves do.
//
// Tolerance: NEC's. Measured: clock 15 % off, widening 260 µs, 220 µs at 10 % off.
constexpr double kRcaUnitNs = 460'000;
constexpr std::array kRcaFields{
    field("address", 4, Role::Address, kHex),
    field("command", 8, Role::Command, kHex),
    checkOf("address inverted", 4, Check{CheckKind::Inverse, 0, 4, false}),
    checkOf("command inverted", 8, Check{CheckKind::Inverse, 4, 8, false}),
};
constexpr std::array kRcaVariants{Variant{"RCA", kRcaFields}};

// --- Mitsubishi ----------------------------------------------------------------------------
//
// No leader: 16 bits on a 300 µs unit (of the 32.6 kHz carrier), the first sent lowest, each
// a one-unit burst and a space of three units for a 0 or seven for a 1: 8 bits of address,
// 8 of command; a stop burst. A held key sends the frame again 80 units after the one before
// ended. It has no check, so its bursts are taken only within 100 µs of widening, and a
// frame only where it starts after the quiet line.
// Measured: clock 15 % off, widening 140 µs, 110 µs at 10 % off.
constexpr double kMitsubishiUnitNs = 300'000;
constexpr std::array kMitsubishiFields{
    field("address", 8, Role::Address, kHex),
    field("command", 8, Role::Command, kHex),
};
constexpr std::array kMitsubishiVariants{Variant{"Mitsubishi", kMitsubishiFields}};

// --- The unknown signal --------------------------------------------------------------------
//
// No protocol of its own: a summary of the signal (unknown.h), its last 32 bits as the
// command, written in hex as its summary writes them. No repeat period: the search groups its
// frames by their summary.
constexpr std::array kUnknownFields{field("command", 0, Role::Command, kHex)};
constexpr std::array kUnknownVariants{Variant{"unknown", kUnknownFields}};

std::optional<Read> readRc5Row(const Protocol& /*row*/, std::span<const capture::Level> levels,
                               std::size_t first) {
    return readRc5(levels, first);
}

std::optional<Read> readUnknownRow(const Protocol& /*row*/, std::span<const capture::Level> levels,
                                   std::size_t first) {
    return unknown::readUnknown(levels, first);
}

constexpr std::array<Protocol, 12> kTable{
    Protocol{
        .name = "RC-5",
        .family = "RC-5",
        .variants = kRc5Variants,
        .carrierHz = 36'000,
        .coding = Coding::BiPhase,
        .phase = Phase::OneQuietFirst,
        .bitOrder = BitOrder::HighestFirst,
        .timing = {.unitNs = kRc5HalfBitNs},
        .repeat = {.form = RepeatForm::Frame, .periodNs = rc5::kRepeatPeriodNs},
        .clockTolerance = 0.12,
        .firstBurst = {0, kRc5LongestFirstBurstNs - 1},
        .read = &readRc5Row,
        .encode = &encodeBiphaseFrame,
    },
    Protocol{
        .name = "RC-6",
        .family = "RC-6",
        .variants = kRc6Variants,
        .carrierHz = 36'000,
        .coding = Coding::BiPhase,
        .phase = Phase::OneBurstFirst,
        .bitOrder = BitOrder::HighestFirst,
        .timing = {.unitNs = kRc6UnitNs, .leader = {6, 2}, .longHalf = 2},
        .unitFromLeader = true,
        .repeat = {.form = RepeatForm::Frame,
                   .periodNs = static_cast<std::int64_t>(240 * kRc6UnitNs)},
        .clockTolerance = 0.15,
        .tolerance = {15, 300'000},
        .read = &readBiphaseFrame,
        .encode = &encodeBiphaseFrame,
    },
    Protocol{
        .name = "NEC",
        .family = "NEC",
        .variants = kNecVariants,
        .carrierHz = 38'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing = {.unitNs = kNecUnitNs,
                   .leader = {16, 8},
                   .zero = {1, 1},
                   .one = {1, 3},
                   .stop = 1,
                   .repeatCode = {16, 4}},
        .repeat = {.form = RepeatForm::Code, .periodNs = 108 * kMs},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "Samsung",
        .family = "Samsung",
        .variants = kSamsungVariants,
        .carrierHz = 38'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing =
            {.unitNs = kNecUnitNs, .leader = {8, 8}, .zero = {1, 1}, .one = {1, 3}, .stop = 1},
        .repeat = {.form = RepeatForm::Frame, .periodNs = 108 * kMs},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "Samsung36",
        .family = "Samsung",
        .variants = kSamsung36Variants,
        .carrierHz = 38'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing = {.unitNs = kSamsung36UnitNs,
                   .leader = {9, 9},
                   .zero = {1, 1},
                   .one = {1, 3},
                   .stop = 1,
                   .pauseAfterBits = 16,
                   .pause = {1, 9}},
        .repeat = {.form = RepeatForm::Frame,
                   .periodNs = static_cast<std::int64_t>(118 * kSamsung36UnitNs),
                   .afterEnd = true},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    // Before JVC, whose frames without a leader would take its repeats.
    Protocol{
        .name = "Mitsubishi",
        .family = "Mitsubishi",
        .variants = kMitsubishiVariants,
        .carrierHz = 32'600,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing = {.unitNs = kMitsubishiUnitNs, .zero = {1, 3}, .one = {1, 7}, .stop = 1},
        .repeat = {.form = RepeatForm::Frame,
                   .periodNs = static_cast<std::int64_t>(80 * kMitsubishiUnitNs),
                   .afterEnd = true},
        .clockTolerance = 0.15,
        .tolerance = {15, 100'000},
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "JVC",
        .family = "JVC",
        .variants = kJvcVariants,
        .carrierHz = 38'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing = {.unitNs = 525'000,  // 20 cycles of the 38 kHz carrier
                   .leader = {16, 8},
                   .zero = {1, 1},
                   .one = {1, 3},
                   .stop = 1},
        .repeat = {.form = RepeatForm::Headerless, .periodNs = 55 * kMs},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "Kaseikyo",
        .family = "Kaseikyo",
        .variants = kKaseikyoVariants,
        .carrierHz = 37'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::LowestFirst,
        .timing =
            {.unitNs = kKaseikyoUnitNs, .leader = {8, 4}, .zero = {1, 1}, .one = {1, 3}, .stop = 1},
        .repeat = {.form = RepeatForm::Frame,
                   .periodNs = static_cast<std::int64_t>(173 * kKaseikyoUnitNs),
                   .afterEnd = true},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "Sony",
        .family = "Sony",
        .variants = kSonyVariants,
        .carrierHz = 40'000,
        .coding = Coding::PulseWidth,
        .bitOrder = BitOrder::LowestFirst,
        .timing = {.unitNs = 600'000,  // 24 cycles of the 40 kHz carrier
                   .leader = {4, 1},
                   .zero = {1, 1},
                   .one = {2, 1}},
        .unitFromLeader = true,
        .repeat = {.form = RepeatForm::Frame, .periodNs = 45 * kMs, .framesPerPress = 3},
        .clockTolerance = 0.15,
        .tolerance = {15, 250'000},
        .minGapNs = 5 * kMs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "RCA",
        .family = "RCA",
        .variants = kRcaVariants,
        .carrierHz = 58'000,
        .coding = Coding::PulseDistance,
        .bitOrder = BitOrder::HighestFirst,
        .timing =
            {.unitNs = kRcaUnitNs, .leader = {8, 8}, .zero = {1, 2}, .one = {1, 4}, .stop = 1},
        .repeat = {.form = RepeatForm::Frame,
                   .periodNs = static_cast<std::int64_t>(16 * kRcaUnitNs),
                   .afterEnd = true},
        .clockTolerance = 0.15,
        .tolerance = kNecTolerance,
        .minGapNs = kNecMinGapNs,
        .read = &readPulseFrame,
        .encode = &encodePulseFrame,
    },
    Protocol{
        .name = "RC-5X",
        .family = "RC-5",
        .variants = kRc5xVariants,
        .carrierHz = 36'000,
        .coding = Coding::BiPhase,
        .phase = Phase::OneQuietFirst,
        .bitOrder = BitOrder::HighestFirst,
        .timing = {.unitNs = kRc5HalfBitNs},
        .repeat = {.form = RepeatForm::Frame, .periodNs = rc5::kRepeatPeriodNs},
        .clockTolerance = 0.25,
        .firstBurst = {static_cast<std::int64_t>(1.5 * kRc5HalfBitNs),
                       static_cast<std::int64_t>(2.5 * kRc5HalfBitNs)},
        .read = &readBiphaseFrame,
        .encode = &encodeBiphaseFrame,
    },
    // It takes any run of four bursts or more, so it must stay the last row.
    Protocol{
        .name = "unknown",
        .family = "unknown",
        .variants = kUnknownVariants,
        .coding = Coding::Summary,
        .firstBurst = {unknown::kShortestBurstNs, std::numeric_limits<std::int64_t>::max()},
        .read = &readUnknownRow,
    },
};

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The rows family by family, each family where its first row stands.
std::vector<const Protocol*> byFamily() {
    std::vector<const Protocol*> rows;
    for (const Protocol& row : kTable) {
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const Protocol* seen) { return seen->family == row.family; })) {
            continue;
        }
        for (const Protocol& member : kTable) {
            if (member.family == row.family) {
                rows.push_back(&member);
            }
        }
    }
    return rows;
}

void keepOnce(std::vector<std::string_view>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// One of a row's timings: a multiple of the unit, the unit, or the repeat period.
struct TimingField {
    std::string_view name;
    double Timing::*units = nullptr;
    double Pulse::*part = nullptr;
    Pulse Timing::*pulse = nullptr;
};

constexpr std::array kTimingFields{
    TimingField{"leader burst", nullptr, &Pulse::burst, &Timing::leader},
    TimingField{"leader space", nullptr, &Pulse::space, &Timing::leader},
    TimingField{"0 burst", nullptr, &Pulse::burst, &Timing::zero},
    TimingField{"0 space", nullptr, &Pulse::space, &Timing::zero},
    TimingField{"1 burst", nullptr, &Pulse::burst, &Timing::one},
    TimingField{"1 space", nullptr, &Pulse::space, &Timing::one},
    TimingField{"stop burst", &Timing::stop, nullptr, nullptr},
    TimingField{"repeat code burst", nullptr, &Pulse::burst, &Timing::repeatCode},
    TimingField{"repeat code space", nullptr, &Pulse::space, &Timing::repeatCode},
    TimingField{"long half", &Timing::longHalf, nullptr, nullptr},
    TimingField{"pause burst", nullptr, &Pulse::burst, &Timing::pause},
    TimingField{"pause space", nullptr, &Pulse::space, &Timing::pause},
};

constexpr std::string_view kUnitName = "unit";
constexpr std::string_view kRepeatName = "repeat period";

double* timingOf(Protocol& row, std::string_view name) {
    if (name == kUnitName) {
        return &row.timing.unitNs;
    }
    for (const TimingField& field : kTimingFields) {
        if (field.name == name) {
            return field.units != nullptr ? &(row.timing.*field.units)
                                          : &(row.timing.*field.pulse.*field.part);
        }
    }
    return nullptr;
}

}  // namespace

std::int64_t unitsNs(const Protocol& row, double units) {
    return std::llround(units * row.timing.unitNs);
}

BurstRange firstBurstRange(const Protocol& row) {
    if (row.firstBurst.longestNs > 0) {
        return row.firstBurst;
    }
    // Worked out at every burst the search tries the row at: in floating point, a nanosecond
    // wider either way than the readers' own whole-nanosecond lengths.
    const double share = static_cast<double>(row.tolerance.percent) / kPercent;
    const auto wideningNs = static_cast<double>(row.tolerance.wideningNs);
    BurstRange range{std::numeric_limits<std::int64_t>::max(), 0};
    const auto take = [&](double units) {
        const double nominalNs = units * row.timing.unitNs;
        const double slackNs = nominalNs * share + wideningNs + 1.0;
        range.shortestNs =
            std::min(range.shortestNs, static_cast<std::int64_t>(nominalNs - slackNs));
        range.longestNs = std::max(range.longestNs, static_cast<std::int64_t>(nominalNs + slackNs));
    };
    if (row.coding == Coding::BiPhase && row.timing.leader.burst <= 0) {
        // Any whole number of half-bits a level inside a frame may hold, rounded.
        range.shortestNs = static_cast<std::int64_t>(0.5 * row.timing.unitNs);
        range.longestNs =
            static_cast<std::int64_t>((longestRunUnits(row) + 0.5) * row.timing.unitNs) + 1;
        return range;
    }
    if (row.timing.leader.burst > 0) {
        take(row.timing.leader.burst);
    } else {
        take(row.timing.zero.burst);
        take(row.timing.one.burst);
    }
    if (row.repeat.form == RepeatForm::Code) {
        take(row.timing.repeatCode.burst);
    }
    if (row.repeat.form == RepeatForm::Headerless) {
        take(row.timing.zero.burst);
        take(row.timing.one.burst);
    }
    return range;
}

std::optional<Read> readFrame(const Protocol& row, std::span<const capture::Level> levels,
                              std::size_t first) {
    if (first >= levels.size()) {
        return std::nullopt;
    }
    const BurstRange range = firstBurstRange(row);
    const std::int64_t lengthNs = levels[first].lengthNs;
    if (lengthNs < range.shortestNs || lengthNs > range.longestNs) {
        return std::nullopt;
    }
    return row.read(row, levels, first);
}

std::span<const Protocol> knownProtocols() {
    return kTable;
}

std::span<const Protocol> extraProtocols() {
    return knownProtocols().subspan(1);
}

const Protocol* rowNamed(std::string_view name) {
    for (const Protocol& row : kTable) {
        if (sameName(row.name, name)) {
            return &row;
        }
    }
    return nullptr;
}

std::optional<Named> rowOfFrame(std::string_view protocol) {
    for (const Protocol& row : kTable) {
        for (const Variant& variant : row.variants) {
            if (variant.name == protocol) {
                return Named{&row, &variant};
            }
        }
    }
    return std::nullopt;
}

std::optional<Selection> selectProtocols(std::string_view name) {
    if (const Protocol* row = rowNamed(name)) {
        Selection selection{row->name, {}};
        for (const Variant& variant : row->variants) {
            keepOnce(selection.keeps, variant.name);
        }
        return selection;
    }
    for (const Protocol& row : kTable) {
        for (const Variant& variant : row.variants) {
            if (sameName(variant.name, name) ||
                (!variant.alsoNamed.empty() && sameName(variant.alsoNamed, name))) {
                return Selection{variant.name, {variant.name}};
            }
        }
    }
    for (const Protocol& row : kTable) {
        if (sameName(row.family, name)) {
            Selection selection{row.family, {}};
            for (const Protocol& member : kTable) {
                if (member.family == row.family) {
                    for (const Variant& variant : member.variants) {
                        keepOnce(selection.keeps, variant.name);
                    }
                }
            }
            return selection;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> protocolNames() {
    std::vector<std::string_view> names;
    std::string_view family;
    for (const Protocol* row : byFamily()) {
        if (row->family != family) {
            family = row->family;
            if (rowNamed(family) == nullptr) {
                keepOnce(names, family);
            }
        }
        keepOnce(names, row->name);
        for (const Variant& variant : row->variants) {
            keepOnce(names, variant.name);
            if (!variant.alsoNamed.empty()) {
                keepOnce(names, variant.alsoNamed);
            }
        }
    }
    return names;
}

std::optional<Nominal> nominalLength(std::string_view protocol, std::int64_t lengthNs) {
    const std::optional<Named> named = rowOfFrame(protocol);
    if (!named) {
        return std::nullopt;
    }
    const Protocol& row = *named->row;
    std::vector<double> units;
    if (row.coding == Coding::BiPhase) {
        for (int halves = 1; halves <= longestRunUnits(row); ++halves) {
            units.push_back(halves);
        }
    }
    const Timing& timing = row.timing;
    for (const double length :
         {timing.leader.burst, timing.leader.space, timing.zero.burst, timing.zero.space,
          timing.one.burst, timing.one.space, timing.stop, timing.repeatCode.burst,
          timing.repeatCode.space, timing.pause.burst, timing.pause.space}) {
        if (length > 0) {
            units.push_back(length);
        }
    }
    std::optional<Nominal> best;
    for (const double length : units) {
        const std::int64_t nominalNs = unitsNs(row, length);
        const std::int64_t differenceNs = lengthNs - nominalNs;
        if (!best || std::llabs(differenceNs) < std::llabs(best->differenceNs)) {
            best = Nominal{nominalNs, differenceNs};
        }
    }
    return best;
}

std::vector<std::string_view> timingNames(const Protocol& row) {
    std::vector<std::string_view> names;
    if (row.timing.unitNs > 0) {
        names.push_back(kUnitName);
    }
    for (const TimingField& field : kTimingFields) {
        if (timingValue(row, field.name) > 0) {
            names.push_back(field.name);
        }
    }
    if (row.repeat.periodNs > 0) {
        names.push_back(kRepeatName);
    }
    return names;
}

double timingValue(const Protocol& row, std::string_view name) {
    if (name == kRepeatName) {
        return static_cast<double>(row.repeat.periodNs);
    }
    Protocol copy = row;
    const double* value = timingOf(copy, name);
    return value != nullptr ? *value : 0.0;
}

Protocol withTimingScaled(const Protocol& row, std::string_view name, double factor) {
    Protocol scaled = row;
    if (name == kRepeatName) {
        scaled.repeat.periodNs = std::llround(static_cast<double>(scaled.repeat.periodNs) * factor);
    } else if (double* value = timingOf(scaled, name)) {
        *value *= factor;
    }
    return scaled;
}

}  // namespace protocols
