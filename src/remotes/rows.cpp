// SPDX-License-Identifier: MIT
// The remotes' one adapter onto the protocol rows: names and field widths, the encoders, the
// key-press search. A new row of protocols/ is one row of kRows here.
#include "remotes/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/jvc.h"
#include "protocols/kaseikyo.h"
#include "protocols/key_presses.h"
#include "protocols/nec.h"
#include "protocols/protocols.h"
#include "protocols/rc5x.h"
#include "protocols/rc6.h"
#include "protocols/samsung.h"
#include "protocols/sony.h"
#include "rc5/protocol.h"
#include "reading/reading.h"

namespace remotes {

namespace {

using protocols::LevelWriter;

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kWordMask = 0xFFFF;
constexpr int kByteBits = 8;
constexpr int kNecExtCommandBits = 16;
constexpr int kSony20AddressBits = protocols::sony::kShortAddressBits;

// The carriers of the rows' remotes (their headers give the units as cycles of these).
constexpr std::uint32_t kCarrier36kHz = 36'000;
constexpr std::uint32_t kCarrier37kHz = 37'000;
constexpr std::uint32_t kCarrier38kHz = 38'000;
constexpr std::uint32_t kCarrier40kHz = 40'000;

// The quiet line a capture needs around a press: the search learns the idle level from a
// level this long, and a press is over once the line has rested after it.
constexpr std::int64_t kLeadingQuietNs = 2 * protocols::kRestProofNs;
constexpr std::int64_t kTrailingQuietNs = 4 * protocols::kRestProofNs;

using Encoder = void (*)(LevelWriter&, const Code&, bool firstFrame);

struct Row {
    RowFields fields;
    std::string_view searchRow;  // the key-press search's row that reads it
    Encoder encode;
};

void encodeNec(LevelWriter& out, const Code& code, bool firstFrame) {
    if (!firstFrame) {
        protocols::appendNecRepeat(out);
        return;
    }
    protocols::appendNec(out, code.address & kByteMask, code.command & kByteMask);
}

void encodeNecExt(LevelWriter& out, const Code& code, bool firstFrame) {
    if (!firstFrame) {
        protocols::appendNecRepeat(out);
        return;
    }
    const std::uint32_t command = code.command > kByteMask
                                      ? code.command
                                      : code.command | ((~code.command & kByteMask) << kByteBits);
    protocols::appendNecBits(out, (code.address & kWordMask) | ((command & kWordMask) << 16));
}

void encodeSamsung(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    protocols::appendSamsung(out, code.address, code.command);
}

void encodeSony(LevelWriter& out, const Code& code, int bits) {
    protocols::appendSony(out, bits, code.command, code.address, code.extra.value_or(0));
}

void encodeSony12(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    encodeSony(out, code, protocols::sony::kBits12);
}

void encodeSony15(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    encodeSony(out, code, protocols::sony::kBits15);
}

void encodeSony20(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    encodeSony(out, code, protocols::sony::kBits20);
}

void encodeJvc(LevelWriter& out, const Code& code, bool firstFrame) {
    protocols::appendJvc(out, code.address, code.command, firstFrame);
}

void encodeKaseikyo(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    protocols::appendKaseikyo(out, code.extra.value_or(protocols::kaseikyo::kPanasonicMaker),
                              code.address, code.command);
}

void encodeRc5(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    protocols::appendRc5x(out, code.toggle.value_or(0), code.address, code.command);
}

void encodeRc6(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    protocols::appendRc6(out, protocols::rc6::kMode0, code.toggle.value_or(0), std::nullopt,
                         code.address, code.command);
}

// Microsoft's MCE remotes send the toggle in the address's top bit, the trailer bit 0.
constexpr std::uint32_t kMceToggle = 1u << (protocols::rc6::kAddressBits - 1);

void encodeRc6a(LevelWriter& out, const Code& code, bool /*firstFrame*/) {
    const int toggle = code.toggle.value_or(0);
    if (code.extra == protocols::rc6::kMceCustomer) {
        protocols::appendRc6(out, protocols::rc6::kMode6, 0, code.extra,
                             code.address | (toggle != 0 ? kMceToggle : 0), code.command);
        return;
    }
    protocols::appendRc6(out, protocols::rc6::kMode6, toggle, code.extra, code.address,
                         code.command);
}

const std::array kRows{
    Row{{"NEC", kByteBits, kByteBits, 0, false, kCarrier38kHz}, "NEC", &encodeNec},
    Row{{"NECext", 2 * kByteBits, kNecExtCommandBits, 0, false, kCarrier38kHz},
        "NEC",
        &encodeNecExt},
    Row{{"Samsung", protocols::samsung::kByteBits, protocols::samsung::kByteBits, 0, false,
         kCarrier38kHz},
        "Samsung",
        &encodeSamsung},
    Row{{"Sony12", protocols::sony::kShortAddressBits, protocols::sony::kCommandBits, 0, false,
         kCarrier40kHz},
        "Sony",
        &encodeSony12},
    Row{{"Sony15", protocols::sony::kLongAddressBits, protocols::sony::kCommandBits, 0, false,
         kCarrier40kHz},
        "Sony",
        &encodeSony15},
    Row{{"Sony20", kSony20AddressBits, protocols::sony::kCommandBits,
         protocols::sony::kExtendedBits, false, kCarrier40kHz},
        "Sony",
        &encodeSony20},
    Row{{"JVC", protocols::jvc::kAddressBits, protocols::jvc::kCommandBits, 0, false,
         kCarrier38kHz},
        "JVC",
        &encodeJvc},
    Row{{"Kaseikyo", protocols::kaseikyo::kAddressBits, protocols::kaseikyo::kCommandBits,
         protocols::kaseikyo::kMakerBits, false, kCarrier37kHz},
        "Kaseikyo",
        &encodeKaseikyo},
    Row{{"RC-5", rc5::kAddressBits, rc5::kCommandBits, 0, true, kCarrier36kHz}, "RC-5", &encodeRc5},
    Row{{"RC-5X", rc5::kAddressBits, rc5::kCommandBits + 1, 0, true, kCarrier36kHz},
        "RC-5X",
        &encodeRc5},
    Row{{"RC-6", protocols::rc6::kAddressBits, protocols::rc6::kCommandBits, 0, true,
         kCarrier36kHz},
        "RC-6",
        &encodeRc6},
    Row{{"RC-6A", protocols::rc6::kAddressBits, protocols::rc6::kCommandBits,
         protocols::rc6::kLongCustomerBits, true, kCarrier36kHz},
        "RC-6",
        &encodeRc6a},
};

const Row* fullRowOf(std::string_view protocol) {
    for (const Row& row : kRows) {
        if (row.fields.protocol == protocol) {
            return &row;
        }
    }
    return nullptr;
}

const protocols::Protocol& searchRowOf(const Row& row) {
    for (const protocols::Protocol& protocol : protocols::knownProtocols()) {
        if (protocol.name == row.searchRow) {
            return protocol;
        }
    }
    throw std::logic_error("no search row " + std::string(row.searchRow));
}

bool fitsBits(std::uint32_t value, int bits) {
    return bits >= 32 || value < (std::uint32_t{1} << bits);
}

std::vector<std::uint32_t> runsOf(const std::vector<capture::Level>& levels) {
    std::vector<std::uint32_t> runs;
    runs.reserve(levels.size());
    for (const capture::Level& level : levels) {
        const std::int64_t us =
            std::max<std::int64_t>(1, (level.lengthNs + kNsPerUs / 2) / kNsPerUs);
        runs.push_back(static_cast<std::uint32_t>(us));
    }
    while (!runs.empty() && levels[runs.size() - 1].level != portlines::kBurstLevel) {
        runs.pop_back();
    }
    return runs;
}

std::uint32_t periodUsOf(const Row& row) {
    return static_cast<std::uint32_t>(searchRowOf(row).repeatPeriodNs / kNsPerUs);
}

// A frame's field from its fields' row, by name.
std::optional<std::uint32_t> fieldValue(const protocols::Frame& frame, std::string_view name) {
    for (const protocols::Field& field : frame.fields) {
        if (field.row == 1 && field.name == name) {
            return field.value;
        }
    }
    return std::nullopt;
}

// A press of NEC whose command's copy fails: its whole 32 bits as NECext.
std::optional<Code> necWithBadCopy(const protocols::KeyPress& press) {
    const protocols::Frame& frame = press.frames.front();
    const std::optional<std::uint32_t> copy = fieldValue(frame, "command inverted");
    if (!copy || frame.errors.size() != 1) {
        return std::nullopt;
    }
    Code code;
    code.protocol = "NECext";
    code.address = press.protocol == "NEC"
                       ? press.address | ((~press.address & kByteMask) << kByteBits)
                       : press.address;
    code.command = press.command | (*copy << kByteBits);
    return code;
}

}  // namespace

const std::vector<RowFields>& rows() {
    static const std::vector<RowFields> fields = [] {
        std::vector<RowFields> all;
        all.reserve(kRows.size());
        for (const Row& row : kRows) {
            all.push_back(row.fields);
        }
        return all;
    }();
    return fields;
}

const RowFields* rowOf(std::string_view protocol) {
    const Row* row = fullRowOf(protocol);
    return row != nullptr ? &row->fields : nullptr;
}

std::optional<std::string> fieldError(const Code& code) {
    const RowFields* row = rowOf(code.protocol);
    if (row == nullptr) {
        return std::nullopt;
    }
    const auto tooWide = [&](const char* field, std::uint32_t value, int bits) {
        return std::string(field) + " " + std::to_string(value) + " does not fit " + code.protocol +
               "'s " + std::to_string(bits) + " bits";
    };
    if (!fitsBits(code.address, row->addressBits)) {
        return tooWide("address", code.address, row->addressBits);
    }
    if (!fitsBits(code.command, row->commandBits)) {
        return tooWide("command", code.command, row->commandBits);
    }
    if (code.protocol == "RC-5X" && code.command < (1u << rc5::kCommandBits)) {
        return "RC-5X's command " + std::to_string(code.command) + " is below 64";
    }
    if (row->extraBits == 0 && code.extra) {
        return code.protocol + " has no extra field";
    }
    if (code.extra && !fitsBits(*code.extra, row->extraBits)) {
        return tooWide("extra field", *code.extra, row->extraBits);
    }
    if (code.extra == protocols::rc6::kMceCustomer && code.protocol == "RC-6A" &&
        code.address >= kMceToggle) {
        return "an MCE remote's address " + std::to_string(code.address) +
               " is above 127: its top bit is the toggle";
    }
    if (code.protocol == "RC-6A" && !code.extra) {
        return "RC-6A needs its customer code";
    }
    if (code.toggle && *code.toggle != 0 && *code.toggle != 1) {
        return "a toggle of " + std::to_string(*code.toggle) + ", not 0 or 1";
    }
    return std::nullopt;
}

Code normalized(Code code) {
    if (code.protocol == "NECext") {
        const std::uint32_t low = code.address & kByteMask;
        const std::uint32_t high = (code.address >> kByteBits) & kByteMask;
        if (code.command > kByteMask &&
            ((code.command >> kByteBits) & kByteMask) == (~code.command & kByteMask)) {
            code.command &= kByteMask;
        }
        if (code.command <= kByteMask && high == (~low & kByteMask)) {
            code.protocol = "NEC";
            code.address = low;
        }
    }
    if (code.protocol == "RC-5" && code.command >= (1u << rc5::kCommandBits)) {
        code.protocol = "RC-5X";
    } else if (code.protocol == "RC-5X" && code.command < (1u << rc5::kCommandBits)) {
        code.protocol = "RC-5";
    }
    const RowFields* row = rowOf(code.protocol);
    if (row != nullptr) {
        if (!row->toggle) {
            code.toggle.reset();
        } else if (!code.toggle) {
            code.toggle = 0;
        }
        if (code.protocol == "Kaseikyo" && !code.extra) {
            code.extra = protocols::kaseikyo::kPanasonicMaker;
        }
    }
    return code;
}

Raw frameOf(const Code& code) {
    Key key{"", code, Repeat{}};
    return pressOf(key);
}

Raw pressOf(const Key& key) {
    const Code* code = key.code();
    if (code == nullptr) {
        return std::get<Raw>(key.signal);
    }
    const Row* row = fullRowOf(code->protocol);
    if (row == nullptr) {
        throw std::invalid_argument("no encoder for " + code->protocol + " here yet");
    }
    if (const std::optional<std::string> error = fieldError(*code)) {
        throw std::invalid_argument(*error);
    }
    const std::int64_t periodNs = key.repeat.periodUs != 0
                                      ? std::int64_t{key.repeat.periodUs} * kNsPerUs
                                      : searchRowOf(*row).repeatPeriodNs;
    LevelWriter out;
    const int frames = std::max(1, key.repeat.framesPerPress);
    for (int i = 0; i < frames; ++i) {
        const std::int64_t startNs = i * periodNs;
        if (i > 0 && startNs > out.nowNs()) {
            out.idle(startNs - out.nowNs());
        }
        row->encode(out, *code, i == 0);
    }
    return Raw{runsOf(out.levels()), row->fields.carrierHz, std::nullopt};
}

std::uint32_t repeatPeriodUs(std::string_view protocol) {
    const Row* row = fullRowOf(protocol);
    return row != nullptr ? periodUsOf(*row) : 0;
}

std::uint32_t gapAfterUs(const Code& code) {
    const Row* row = fullRowOf(code.protocol);
    if (row == nullptr) {
        return 0;
    }
    const std::uint32_t periodUs = periodUsOf(*row);
    const std::vector<std::uint32_t> runs = frameOf(code).runsUs;
    std::uint64_t lengthUs = 0;
    for (const std::uint32_t run : runs) {
        lengthUs += run;
    }
    return lengthUs < periodUs ? static_cast<std::uint32_t>(periodUs - lengthUs) : 0;
}

std::optional<Decoded> decode(const Raw& raw) {
    if (raw.runsUs.empty()) {
        return std::nullopt;
    }
    std::vector<capture::Level> levels;
    levels.reserve(raw.runsUs.size() + 2);
    std::int64_t nowNs = 0;
    const auto add = [&](std::int16_t level, std::int64_t lengthNs) {
        levels.push_back({level, nowNs, lengthNs});
        nowNs += lengthNs;
    };
    add(portlines::kIdleLevel, kLeadingQuietNs);
    for (std::size_t i = 0; i < raw.runsUs.size(); ++i) {
        add(i % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel,
            std::int64_t{raw.runsUs[i]} * kNsPerUs);
    }
    if (raw.runsUs.size() % 2 == 0) {
        levels.back().lengthNs += kTrailingQuietNs;  // the last run was quiet already
    } else {
        add(portlines::kIdleLevel, kTrailingQuietNs);
    }
    const std::vector<protocols::KeyPress> presses = reading::keyPressesOf(levels);
    if (presses.size() != 1) {
        return std::nullopt;
    }
    return decodePress(presses.front());
}

std::optional<Decoded> decodePress(const protocols::KeyPress& press) {
    if (press.protocol == "unknown" || press.frames.empty()) {
        return std::nullopt;
    }
    Decoded decoded;
    decoded.frames = press.repeats + 1;
    if ((press.protocol == "NEC" || press.protocol == "NECext") && press.valid == false) {
        const std::optional<Code> code = necWithBadCopy(press);
        if (!code) {
            return std::nullopt;
        }
        decoded.code = *code;
        return decoded;
    }
    if (!press.errors.empty() || press.valid == false) {
        return std::nullopt;
    }
    for (const protocols::Frame& frame : press.frames) {
        if (!frame.errors.empty()) {
            return std::nullopt;
        }
    }
    Code code;
    code.protocol = press.protocol;
    code.address = press.address;
    code.command = press.command;
    code.extra = press.extra;
    code.toggle = press.toggle;
    if (rowOf(code.protocol) == nullptr) {
        return std::nullopt;  // a row of the search that no key names yet
    }
    decoded.code = normalized(code);
    return decoded;
}

Raw rawOf(std::span<const capture::Level> levels) {
    std::size_t first = 0;
    while (first < levels.size() && levels[first].level != portlines::kBurstLevel) {
        ++first;
    }
    std::vector<capture::Level> joined;
    for (std::size_t i = first; i < levels.size(); ++i) {
        if (!joined.empty() && joined.back().level == levels[i].level) {
            joined.back().lengthNs += levels[i].lengthNs;
        } else {
            joined.push_back(levels[i]);
        }
    }
    return Raw{runsOf(joined), std::nullopt, std::nullopt};
}

}  // namespace remotes
