// SPDX-License-Identifier: MIT
// The golden frames, written from the protocols' public descriptions (their makers' data as
// the IR community publishes it, the IRP notation of remote-control databases, the Linux
// kernel's decoder constants), never from this project's encoders: a frame of each row at
// its fields' edges, one with mixed bits, and a held key.
#include "golden_frames.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"

namespace protocols_test {

namespace {

// NEC: a 9 ms burst and a 4.5 ms space, 562.5 µs bursts with a 562.5 µs space for a 0 and
// 1.6875 ms for a 1, first sent lowest, a stop burst; while a key is held a repeat code of
// 9 ms, 2.25 ms and a stop burst, each 108 ms after the frame before began.
const Legend kNec{{'0', "+562.5 -562.5"}, {'1', "+562.5 -1687.5"}};
// JVC: NEC's coding on a 525 µs unit, an 8.4 ms and 4.2 ms leader on the first frame only;
// a held key's frames 55 ms apart (50 to 60 ms).
const Legend kJvc{{'0', "+525 -525"}, {'1', "+525 -1575"}};
// Kaseikyo: 16 cycles of the 37 kHz carrier a unit, an 8-unit burst and a 4-unit space, NEC's
// coding, the first bit sent lowest, a stop burst; the whole frame again 173 units after the
// one before ended.
const Legend kKaseikyo{{'0', "+432 -432"}, {'1', "+432 -1296"}};
// Sony SIRC: {40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,^45m)+ (15 bits: D:8; 20 bits: D:5,E:8).
const Legend kSony{{'0', "+600 -600"}, {'1', "+1200 -600"}};
// RC-5: 32 cycles of the 36 kHz carrier a half-bit, a 1 a quiet half then a burst, the first
// bit highest; 128 half-bits from one frame's start to the next.
const Legend kRc5{{'0', "+888.889 -888.889"}, {'1', "-888.889 +888.889"}};
// RC-6: 16 cycles of the 36 kHz carrier a unit, a 6-unit burst and a 2-unit space, then
// bits of two units, a 1 a burst then a quiet unit; the trailer bit twice as long (T a 1,
// t a 0); 240 units from one frame's start to the next.
const Legend kRc6{{'0', "-444.444 +444.444"},
                  {'1', "+444.444 -444.444"},
                  {'t', "-888.889 +888.889"},
                  {'T', "+888.889 -888.889"}};
// RCA: {58k,460,msb}<1,-2|1,-4>(8,-8,D:4,F:8,~D:4,~F:8,1,-16)*
const Legend kRca{{'0', "+460 -920"}, {'1', "+460 -1840"}};
// Mitsubishi: {32.6k,300}<1,-3|1,-7>(D:8,F:8,1,-80)*
const Legend kMitsubishi{{'0', "+300 -900"}, {'1', "+300 -2100"}};
// Samsung36: {38k,500}<1,-1|1,-3>(9,-9,D:8,S:8,1,-9,E:4,F:8,-68u,~F:8,1,-118)+, the 68 µs
// that lengthens one space left out (it is within every tolerance, and no reader sees it).
const Legend kSamsung36{{'0', "+500 -500"}, {'1', "+500 -1500"}};
const Legend kNone{};

constexpr std::int64_t kQuietBeforeNs = 100'000'000;
constexpr std::int64_t kQuietAfterNs = 400'000'000;
constexpr double kNsPerUs = 1'000.0;
constexpr double kEncoderSlackUs = 1.0;

std::vector<protocols::KeyPress> search(const std::vector<capture::Level>& levels,
                                        const protocols::Protocol& row) {
    std::vector<protocols::Protocol> table(protocols::knownProtocols().begin(),
                                           protocols::knownProtocols().end());
    for (protocols::Protocol& each : table) {
        if (each.name == row.name) {
            each = row;
        }
    }
    protocols::KeyPressSearch searching(table);
    searching.push(levels);
    searching.finish();
    return searching.takeKeyPresses();
}

std::string keyText(const protocols::KeyPress& press) {
    std::ostringstream out;
    out << press.protocol << " address " << press.address << " command " << press.command
        << " extra " << (press.extra ? std::to_string(*press.extra) : "-") << " toggle "
        << (press.toggle ? std::to_string(*press.toggle) : "-") << " valid "
        << (press.valid ? (*press.valid ? "yes" : "no") : "-") << " repeats " << press.repeats;
    if (!press.frames.empty() && !press.frames.front().summary.empty()) {
        out << " (" << press.frames.front().summary << ")";
    }
    return out.str();
}

std::string readingFails(const Golden& golden, const protocols::Protocol& row) {
    const std::vector<double> runs = runsOf(golden);
    std::vector<capture::Level> levels;
    std::int64_t nowNs = 0;
    const auto add = [&](std::int16_t level, std::int64_t lengthNs) {
        levels.push_back({level, nowNs, lengthNs});
        nowNs += lengthNs;
    };
    add(portlines::kIdleLevel, kQuietBeforeNs);
    for (const double run : runs) {
        add(run > 0 ? portlines::kBurstLevel : portlines::kIdleLevel,
            std::llround(std::abs(run) * kNsPerUs));
    }
    add(portlines::kIdleLevel, kQuietAfterNs);
    const std::vector<protocols::KeyPress> presses = search(levels, row);
    std::string found;
    for (const protocols::KeyPress& press : presses) {
        found += (found.empty() ? "" : "; ") + keyText(press);
    }
    if (presses.size() != 1) {
        return "read as " + std::to_string(presses.size()) + " presses: " + found;
    }
    const protocols::KeyPress& press = presses.front();
    const GoldenKey& key = golden.key;
    const bool right = press.protocol == key.protocol && press.address == key.address &&
                       press.command == key.command && press.extra == key.extra &&
                       press.toggle == key.toggle && press.valid == key.valid &&
                       press.repeats == golden.frames - 1 &&
                       (key.summary.empty() || press.frames.front().summary == key.summary);
    return right ? "" : "read as " + found;
}

std::vector<double> joinedRuns(const std::vector<capture::Level>& levels) {
    std::vector<double> runs;
    for (const capture::Level& level : levels) {
        const double us = static_cast<double>(level.lengthNs) / kNsPerUs;
        runs.push_back(level.level == portlines::kBurstLevel ? us : -us);
    }
    while (!runs.empty() && runs.front() < 0) {
        runs.erase(runs.begin());
    }
    while (!runs.empty() && runs.back() < 0) {
        runs.pop_back();
    }
    return runs;
}

std::string writingFails(const Golden& golden, const protocols::Protocol& row) {
    const GoldenKey& key = golden.key;
    const protocols::Code code{key.address, key.command, key.extra, key.toggle.value_or(0)};
    const protocols::Variant* variant = protocols::variantFor(row, code, key.protocol);
    protocols::LevelWriter out;
    if (variant == nullptr || !protocols::encodePress(row, code, golden.frames, out, variant)) {
        return "the encoder cannot send " + key.protocol;
    }
    const std::vector<double> written = joinedRuns(out.levels());
    const std::vector<double> wanted = runsOf(golden);
    for (std::size_t i = 0; i < std::max(written.size(), wanted.size()); ++i) {
        const bool both = i < written.size() && i < wanted.size();
        if (!both || std::abs(written[i] - wanted[i]) > kEncoderSlackUs) {
            std::ostringstream message;
            message << "written run " << i << " is "
                    << (i < written.size() ? std::to_string(written[i]) : "missing") << " µs, not "
                    << (i < wanted.size() ? std::to_string(wanted[i]) : "none");
            return message.str();
        }
    }
    return "";
}

}  // namespace

const std::vector<Golden>& goldenFrames() {
    static const std::vector<Golden> all = {
        // NEC and its extended form.
        {"NecAddressAndCommand",
         "NEC",
         &kNec,
         "+9000 -4500 00000010 11111101 01001000 10110111 +562.5",
         {"NEC", 0x40, 0x12, {}, {}, true}},
        {"NecAllZeros",
         "NEC",
         &kNec,
         "+9000 -4500 00000000 11111111 00000000 11111111 +562.5",
         {"NEC", 0x00, 0x00, {}, {}, true}},
        {"NecAllOnes",
         "NEC",
         &kNec,
         "+9000 -4500 11111111 00000000 11111111 00000000 +562.5",
         {"NEC", 0xFF, 0xFF, {}, {}, true}},
        {"NecExtendedAddress",
         "NEC",
         &kNec,
         "+9000 -4500 0010110001001000 01101010 10010101 +562.5",
         {"NECext", 0x1234, 0x56, {}, {}, true}},
        {"NecExtendedLowest",
         "NEC",
         &kNec,
         "+9000 -4500 0000000000000000 11111111 00000000 +562.5",
         {"NECext", 0x0000, 0xFF, {}, {}, true}},
        {"NecExtendedHighest",
         "NEC",
         &kNec,
         "+9000 -4500 1111111111111111 00000000 11111111 +562.5",
         {"NECext", 0xFFFF, 0x00, {}, {}, true}},
        {"NecHeldWithRepeatCodes",
         "NEC",
         &kNec,
         "+9000 -4500 00000010 11111101 01001000 10110111 +562.5 -39937.5 "
         "+9000 -2250 +562.5 -96187.5 +9000 -2250 +562.5",
         {"NEC", 0x40, 0x12, {}, {}, true},
         3},
        // NEC42 (the kernel's Sanyo, the LC7461's frame): NEC's leader, bits, stop burst and
        // repeat code around 13 bits of address, the address inverted, the command and the
        // command inverted;
        // {38k,564}<1,-1|1,-3>(16,-8,D:13,~D:13,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)
        // on the kernel's 562.5 µs unit.
        {"Nec42AddressAndCommand",
         "NEC",
         &kNec,
         "+9000 -4500 0010110001001 1101001110110 01011010 10100101 +562.5",
         {"NEC42", 0x1234, 0x5A, {}, {}, true}},
        {"Nec42AllZeros",
         "NEC",
         &kNec,
         "+9000 -4500 0000000000000 1111111111111 00000000 11111111 +562.5",
         {"NEC42", 0x0000, 0x00, {}, {}, true}},
        {"Nec42AllOnes",
         "NEC",
         &kNec,
         "+9000 -4500 1111111111111 0000000000000 11111111 00000000 +562.5",
         {"NEC42", 0x1FFF, 0xFF, {}, {}, true}},
        {"Nec42ExtendedAddress",
         "NEC",
         &kNec,
         "+9000 -4500 0010110001001 1000000000000 01011010 10100101 +562.5",
         {"NEC42ext", 0x3234, 0x5A, {}, {}, true}},
        {"Nec42ExtendedLowest",
         "NEC",
         &kNec,
         "+9000 -4500 0000000000000 0000000000000 11111111 00000000 +562.5",
         {"NEC42ext", 0x0000000, 0xFF, {}, {}, true}},
        {"Nec42ExtendedHighest",
         "NEC",
         &kNec,
         "+9000 -4500 1111111111111 1111111111111 00000000 11111111 +562.5",
         {"NEC42ext", 0x3FFFFFF, 0x00, {}, {}, true}},
        {"Nec42HeldWithRepeatCodes",
         "NEC",
         &kNec,
         "+9000 -4500 0010110001001 1101001110110 01011010 10100101 +562.5 -23062.5 "
         "+9000 -2250 +562.5 -96187.5 +9000 -2250 +562.5",
         {"NEC42", 0x1234, 0x5A, {}, {}, true},
         3},
        // Samsung: NEC's bits after a 4.5 ms and 4.5 ms leader; the address sent twice, the
        // command and its inverse; the whole frame again every 108 ms.
        {"SamsungAddressAndCommand",
         "Samsung",
         &kNec,
         "+4500 -4500 11100000 11100000 01000000 10111111 +562.5",
         {"Samsung", 0x07, 0x02, {}, {}, true}},
        {"SamsungAllZeros",
         "Samsung",
         &kNec,
         "+4500 -4500 00000000 00000000 00000000 11111111 +562.5",
         {"Samsung", 0x00, 0x00, {}, {}, true}},
        {"SamsungAllOnes",
         "Samsung",
         &kNec,
         "+4500 -4500 11111111 11111111 11111111 00000000 +562.5",
         {"Samsung", 0xFF, 0xFF, {}, {}, true}},
        {"SamsungHeld",
         "Samsung",
         &kNec,
         "+4500 -4500 11100000 11100000 01000000 10111111 +562.5 -46687.5 "
         "+4500 -4500 11100000 11100000 01000000 10111111 +562.5",
         {"Samsung", 0x07, 0x02, {}, {}, true},
         2},
        // Samsung36: 16 bits of address, a pause, 4 extended bits, the command and its
        // inverse; the whole frame again 59 ms after the one before ended.
        {"Samsung36AddressExtendedAndCommand",
         "Samsung36",
         &kSamsung36,
         "+4500 -4500 0010110001001000 +500 -4500 1010 01010110 10101001 +500",
         {"Samsung36", 0x1234, 0x6A, 0x5, {}, true}},
        {"Samsung36AllZeros",
         "Samsung36",
         &kSamsung36,
         "+4500 -4500 0000000000000000 +500 -4500 0000 00000000 11111111 +500",
         {"Samsung36", 0x0000, 0x00, 0x0, {}, true}},
        {"Samsung36AllOnes",
         "Samsung36",
         &kSamsung36,
         "+4500 -4500 1111111111111111 +500 -4500 1111 11111111 00000000 +500",
         {"Samsung36", 0xFFFF, 0xFF, 0xF, {}, true}},
        {"Samsung36Held",
         "Samsung36",
         &kSamsung36,
         "+4500 -4500 0010110001001000 +500 -4500 1010 01010110 10101001 +500 -59000 "
         "+4500 -4500 0010110001001000 +500 -4500 1010 01010110 10101001 +500",
         {"Samsung36", 0x1234, 0x6A, 0x5, {}, true},
         2},
        // JVC.
        {"JvcAddressAndCommand",
         "JVC",
         &kJvc,
         "+8400 -4200 11000000 11101000 +525",
         {"JVC", 0x03, 0x17}},
        {"JvcAllZeros", "JVC", &kJvc, "+8400 -4200 00000000 00000000 +525", {"JVC", 0x00, 0x00}},
        {"JvcAllOnes", "JVC", &kJvc, "+8400 -4200 11111111 11111111 +525", {"JVC", 0xFF, 0xFF}},
        {"JvcHeldWithoutLeader",
         "JVC",
         &kJvc,
         "+8400 -4200 11000000 11101000 +525 -18775 11000000 11101000 +525 -31375 "
         "11000000 11101000 +525",
         {"JVC", 0x03, 0x17},
         3},
        // Kaseikyo: Panasonic's maker code 0x2002, the maker code's parity (its nibbles
        // exclusive-ored), then 12 bits of address, 8 of command, and the parity of the three
        // bytes before it.
        {"KaseikyoPanasonic",
         "Kaseikyo",
         &kKaseikyo,
         "+3456 -1728 01000000 00000100 00001100 01001000 10100010 11100110 +432",
         {"Kaseikyo", 0x123, 0x45, 0x2002, {}, true}},
        {"KaseikyoAllZeros",
         "Kaseikyo",
         &kKaseikyo,
         "+3456 -1728 00000000 00000000 00000000 00000000 00000000 00000000 +432",
         {"Kaseikyo", 0x000, 0x00, 0x0000, {}, true}},
        {"KaseikyoAllOnes",
         "Kaseikyo",
         &kKaseikyo,
         "+3456 -1728 11111111 11111111 00001111 11111111 11111111 00001111 +432",
         {"Kaseikyo", 0xFFF, 0xFF, 0xFFFF, {}, true}},
        {"KaseikyoHeld",
         "Kaseikyo",
         &kKaseikyo,
         "+3456 -1728 01000000 00000100 00001100 01001000 10100010 11100110 +432 -74736 "
         "+3456 -1728 01000000 00000100 00001100 01001000 10100010 11100110 +432",
         {"Kaseikyo", 0x123, 0x45, 0x2002, {}, true},
         2},
        // Sony: 7 bits of command, then the address; no stop burst.
        {"Sony12", "Sony", &kSony, "+2400 -600 1010100 10000", {"Sony12", 1, 21}},
        {"Sony12AllZeros", "Sony", &kSony, "+2400 -600 0000000 00000", {"Sony12", 0, 0}},
        {"Sony12AllOnes", "Sony", &kSony, "+2400 -600 1111111 11111", {"Sony12", 31, 127}},
        {"Sony15", "Sony", &kSony, "+2400 -600 1010100 11111111", {"Sony15", 255, 21}},
        {"Sony15AllZeros", "Sony", &kSony, "+2400 -600 0000000 00000000", {"Sony15", 0, 0}},
        {"Sony20", "Sony", &kSony, "+2400 -600 0101010 01011 10000000", {"Sony20", 26, 42, 1}},
        {"Sony20AllOnes",
         "Sony",
         &kSony,
         "+2400 -600 1111111 11111 11111111",
         {"Sony20", 31, 127, 255}},
        // A press sends at least three frames.
        {"Sony12Held",
         "Sony",
         &kSony,
         "+2400 -600 1010100 10000 -25200 +2400 -600 1010100 10000 -25200 "
         "+2400 -600 1010100 10000",
         {"Sony12", 1, 21},
         3},
        // RC-5: two start bits, the toggle, 5 bits of address, 6 of command.
        {"Rc5DemoKey", "RC-5", &kRc5, "11 1 00101 001100", {"RC-5", 5, 12, {}, 1}},
        {"Rc5AllZeros", "RC-5", &kRc5, "11 0 00000 000000", {"RC-5", 0, 0, {}, 0}},
        {"Rc5AllOnes", "RC-5", &kRc5, "11 1 11111 111111", {"RC-5", 31, 63, {}, 1}},
        {"Rc5Held",
         "RC-5",
         &kRc5,
         "11 1 00101 001100 -88888.9 11 1 00101 001100",
         {"RC-5", 5, 12, {}, 1},
         2},
        // RC-5X: the second start bit is the command's seventh bit inverted.
        {"Rc5x", "RC-5X", &kRc5, "1 0 1 00111 100011", {"RC-5X", 7, 99, {}, 1}},
        {"Rc5xLowest", "RC-5X", &kRc5, "1 0 0 00000 000000", {"RC-5X", 0, 64, {}, 0}},
        {"Rc5xHighest", "RC-5X", &kRc5, "1 0 1 11111 111111", {"RC-5X", 31, 127, {}, 1}},
        {"Rc5xHeld",
         "RC-5X",
         &kRc5,
         "1 0 1 00111 100011 -88888.9 1 0 1 00111 100011",
         {"RC-5X", 7, 99, {}, 1},
         2},
        // RC-6: the start bit, three mode bits, the trailer (the toggle), the data.
        {"Rc6",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 000 T 00000011 00000100",
         {"RC-6", 3, 4, {}, 1}},
        {"Rc6AllZeros",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 000 t 00000000 00000000",
         {"RC-6", 0, 0, {}, 0}},
        {"Rc6AllOnes",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 000 T 11111111 11111111",
         {"RC-6", 255, 255, {}, 1}},
        // Mode 6: a customer of 8 bits when its first is 0, of 16 when it is 1.
        {"Rc6aShortCustomer",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 110 T 01111111 00000001 10000000",
         {"RC-6A", 1, 128, 0x7F, 1}},
        {"Rc6aLongCustomer",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 110 t 1111111111111111 11111111 00000000",
         {"RC-6A", 255, 0, 0xFFFF, 0}},
        // Microsoft's MCE customer 0x800F: the toggle in the address's first bit.
        {"Rc6aMceToggle",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 110 t 1000000000001111 1 0000100 00001101",
         {"RC-6A", 4, 13, 0x800F, 1}},
        {"Rc6Held",
         "RC-6",
         &kRc6,
         "+2666.667 -888.889 1 000 T 00000011 00000100 -83555.6 "
         "+2666.667 -888.889 1 000 T 00000011 00000100",
         {"RC-6", 3, 4, {}, 1},
         2},
        // RCA: 4 bits of address and 8 of command, highest first, then both inverted.
        {"RcaAddressAndCommand",
         "RCA",
         &kRca,
         "+3680 -3680 0101 00101100 1010 11010011 +460",
         {"RCA", 0x5, 0x2C, {}, {}, true}},
        {"RcaAllZeros",
         "RCA",
         &kRca,
         "+3680 -3680 0000 00000000 1111 11111111 +460",
         {"RCA", 0x0, 0x00, {}, {}, true}},
        {"RcaAllOnes",
         "RCA",
         &kRca,
         "+3680 -3680 1111 11111111 0000 00000000 +460",
         {"RCA", 0xF, 0xFF, {}, {}, true}},
        {"RcaHeld",
         "RCA",
         &kRca,
         "+3680 -3680 0101 00101100 1010 11010011 +460 -7360 "
         "+3680 -3680 0101 00101100 1010 11010011 +460",
         {"RCA", 0x5, 0x2C, {}, {}, true},
         2},
        // Mitsubishi: no leader, 8 bits of address and 8 of command, lowest first.
        {"MitsubishiAddressAndCommand",
         "Mitsubishi",
         &kMitsubishi,
         "10100000 01011000 +300",
         {"Mitsubishi", 0x05, 0x1A}},
        {"MitsubishiAllZeros",
         "Mitsubishi",
         &kMitsubishi,
         "00000000 00000000 +300",
         {"Mitsubishi", 0x00, 0x00}},
        {"MitsubishiAllOnes",
         "Mitsubishi",
         &kMitsubishi,
         "11111111 11111111 +300",
         {"Mitsubishi", 0xFF, 0xFF}},
        {"MitsubishiHeld",
         "Mitsubishi",
         &kMitsubishi,
         "10100000 01011000 +300 -24000 10100000 01011000 +300 -24000 10100000 01011000 +300",
         {"Mitsubishi", 0x05, 0x1A},
         3},
        // A signal no row reads: its summary, and the last of its bits as the command.
        {"UnknownPulseDistance",
         "unknown",
         &kNone,
         "+6000 -3000 +500 -1500 +500 -500 +500 -500 +500 -1500 +500 -500 +500 -500 "
         "+500 -1500 +500 -500 +500 -500 +500 -1500 +500 -500 +500 -500 +500",
         {"unknown",
          0,
          0x924,
          {},
          {},
          {},
          "pulse distance, unit 500 µs, 12 bits 0x924, leader 6000 µs burst, 3000 µs space"}},
    };
    return all;
}

std::vector<double> runsOf(const Golden& golden) {
    std::vector<double> runs;
    const auto add = [&runs](double run) {
        if (!runs.empty() && (runs.back() > 0) == (run > 0)) {
            runs.back() += run;
        } else {
            runs.push_back(run);
        }
    };
    std::istringstream words(golden.runs);
    std::string word;
    while (words >> word) {
        if (word.front() == '+' || word.front() == '-') {
            add(std::stod(word));
            continue;
        }
        for (const char symbol : word) {
            for (const auto& [name, meaning] : *golden.legend) {
                if (name == symbol) {
                    std::istringstream parts(meaning);
                    std::string part;
                    while (parts >> part) {
                        add(std::stod(part));
                    }
                }
            }
        }
    }
    while (!runs.empty() && runs.front() < 0) {
        runs.erase(runs.begin());
    }
    while (!runs.empty() && runs.back() < 0) {
        runs.pop_back();
    }
    return runs;
}

std::string checkGolden(const Golden& golden, const protocols::Protocol& row) {
    const std::string reading = readingFails(golden, row);
    if (!reading.empty()) {
        return reading;
    }
    return row.encode == nullptr ? "" : writingFails(golden, row);
}

}  // namespace protocols_test
