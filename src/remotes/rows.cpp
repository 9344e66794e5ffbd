// SPDX-License-Identifier: MIT
// The remotes' one adapter onto the protocol rows: names and field widths, the encoders, the
// key-press search, all read from the rows of protocols/. A protocol a key may name is one
// entry of kNames here.
#include "remotes/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"
#include "rc5/protocol.h"
#include "reading/reading.h"

namespace remotes {

namespace {

using protocols::LevelWriter;

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kWordMask = 0xFFFF;
constexpr int kByteBits = 8;
// A Kaseikyo key that names no maker is Panasonic's, as the files that name the protocol
// "Panasonic" mean.
constexpr std::uint32_t kPanasonicMaker = 0x2002;

// The quiet line a capture needs around a press: the search learns the idle level from a
// level this long, and a press is over once the line has rested after it.
constexpr std::int64_t kLeadingQuietNs = 2 * protocols::kRestProofNs;
constexpr std::int64_t kTrailingQuietNs = 4 * protocols::kRestProofNs;

// The protocols a key may name, as the search's frames name them, in the order rows() gives.
// NECext keys carry the command's copy as the command's high byte where it is not the
// command's inverse, as the remotes' files write such 32-bit codes.
struct KeyName {
    std::string_view protocol;
    bool commandWithCopy = false;
};
constexpr std::array kNames{
    KeyName{"NEC"},    KeyName{"NECext", true}, KeyName{"Samsung"}, KeyName{"Sony12"},
    KeyName{"Sony15"}, KeyName{"Sony20"},       KeyName{"JVC"},     KeyName{"Kaseikyo"},
    KeyName{"RC-5"},   KeyName{"RC-5X"},        KeyName{"RC-6"},    KeyName{"RC-6A"},
};

struct Row {
    RowFields fields;
    const protocols::Protocol* protocol;  // the search's row that reads it
};

// The bits a field of this role carries: the highest of its variants' fields, a field that
// carries bits apart from the rest (RC-5X's seventh command bit) counted at its place.
int bitsOf(const protocols::Protocol& protocol, std::string_view name, protocols::Role role) {
    int bits = 0;
    for (const protocols::Variant& variant : protocol.variants) {
        if (variant.name != name) {
            continue;
        }
        for (const protocols::FieldDesc& field : variant.fields) {
            if (field.role == role) {
                bits = std::max(bits, field.shift + field.width);
            }
        }
    }
    return bits;
}

// The width of the check over a variant's command (its copy).
int commandCopyBits(const protocols::Protocol& protocol, std::string_view name) {
    const protocols::Variant* variant = protocols::variantNamed(protocol, name);
    int commandFrom = 0;
    for (const protocols::FieldDesc& field : variant->fields) {
        if (field.role == protocols::Role::Command) {
            break;
        }
        commandFrom += field.width;
    }
    for (const protocols::FieldDesc& field : variant->fields) {
        if (field.role == protocols::Role::Check && field.check.fromBit == commandFrom) {
            return field.width;
        }
    }
    return 0;
}

Row rowFor(const KeyName& name) {
    const std::optional<protocols::Named> named = protocols::rowOfFrame(name.protocol);
    if (!named) {
        throw std::logic_error("no protocol row reads " + std::string(name.protocol));
    }
    const protocols::Protocol& protocol = *named->row;
    const int commandBits = bitsOf(protocol, name.protocol, protocols::Role::Command);
    return Row{{name.protocol, bitsOf(protocol, name.protocol, protocols::Role::Address),
                commandBits + (name.commandWithCopy ? commandCopyBits(protocol, name.protocol) : 0),
                bitsOf(protocol, name.protocol, protocols::Role::Extra),
                bitsOf(protocol, name.protocol, protocols::Role::Toggle) > 0,
                static_cast<std::uint32_t>(protocol.carrierHz)},
               &protocol};
}

const std::vector<Row>& allRows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> all;
        all.reserve(kNames.size());
        for (const KeyName& name : kNames) {
            all.push_back(rowFor(name));
        }
        return all;
    }();
    return rows;
}

const Row* fullRowOf(std::string_view protocol) {
    for (const Row& row : allRows()) {
        if (row.fields.protocol == protocol) {
            return &row;
        }
    }
    return nullptr;
}

protocols::Code protocolCode(const Code& code) {
    return protocols::Code{code.address, code.command, code.extra, code.toggle.value_or(0)};
}

// The variant of the row whose extra field is one fixed value (RC-6A's MCE customer), and
// that value.
struct FixedExtra {
    const protocols::Variant* variant = nullptr;
    std::uint32_t value = 0;
};
std::optional<FixedExtra> fixedExtraOf(const Row& row) {
    for (const protocols::Variant& variant : row.protocol->variants) {
        if (variant.name != row.fields.protocol) {
            continue;
        }
        for (const protocols::FieldDesc& field : variant.fields) {
            if (field.role == protocols::Role::Extra && field.width > 0 &&
                field.mask == (field.width >= 32 ? ~0u : (1u << field.width) - 1)) {
                return FixedExtra{&variant, field.match};
            }
        }
    }
    return std::nullopt;
}

// Whether the key's command carries its copy (NECext's high byte), sent as it stands.
bool carriesCopy(const Row& row, const Code& code) {
    return row.fields.commandBits > kByteBits && code.command > kByteMask &&
           row.protocol->name == "NEC";
}

// The row's frame that sends the key, the command's copy left to the bits as they stand.
const protocols::Variant* variantOfCode(const Row& row, const Code& code) {
    protocols::Code fields = protocolCode(code);
    if (carriesCopy(row, code)) {
        fields.command &= kByteMask;
    }
    return protocols::variantFor(*row.protocol, fields, row.fields.protocol);
}

// One frame of a key, whole or as the row repeats it: NECext's command with its copy as NEC's
// 32 bits as they stand.
void encodeFrame(const Row& row, const protocols::Variant& variant, const Code& code,
                 protocols::FramePart part, LevelWriter& out) {
    if (part == protocols::FramePart::Whole && carriesCopy(row, code)) {
        protocols::appendNecBits(
            out, (code.address & kWordMask) | ((code.command & kWordMask) << (2 * kByteBits)));
        return;
    }
    row.protocol->encode(*row.protocol, variant, protocolCode(code), part, out);
}

bool fitsBits(std::uint32_t value, int bits) {
    return bits >= 32 || value < (std::uint32_t{1} << bits);
}

// The levels' runs from the first burst to the last: a frame that opens on a quiet half-bit
// (RC-5's first start bit) shows nothing of it on the line before its first burst.
std::vector<std::uint32_t> runsOf(const std::vector<capture::Level>& levels) {
    std::size_t first = 0;
    while (first < levels.size() && levels[first].level != portlines::kBurstLevel) {
        ++first;
    }
    std::size_t end = levels.size();
    while (end > first && levels[end - 1].level != portlines::kBurstLevel) {
        --end;
    }
    std::vector<std::uint32_t> runs;
    runs.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const std::int64_t us =
            std::max<std::int64_t>(1, (levels[i].lengthNs + kNsPerUs / 2) / kNsPerUs);
        runs.push_back(static_cast<std::uint32_t>(us));
    }
    return runs;
}

// From one frame's start to the next one's while a key is held: the row's period, or for a row
// whose frames follow a fixed gap after the one before ended, that gap after this frame.
std::uint32_t periodUsOf(const Row& row, std::uint64_t frameLengthUs) {
    const auto periodUs = static_cast<std::uint64_t>(row.protocol->repeat.periodNs / kNsPerUs);
    return static_cast<std::uint32_t>(row.protocol->repeat.afterEnd ? frameLengthUs + periodUs
                                                                    : periodUs);
}

std::uint64_t lengthUsOf(const std::vector<std::uint32_t>& runs) {
    std::uint64_t lengthUs = 0;
    for (const std::uint32_t run : runs) {
        lengthUs += run;
    }
    return lengthUs;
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
        all.reserve(allRows().size());
        for (const Row& row : allRows()) {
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
    const Row* full = fullRowOf(code.protocol);
    if (full == nullptr) {
        return std::nullopt;
    }
    const RowFields* row = &full->fields;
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
    if (const std::optional<FixedExtra> fixed = fixedExtraOf(*full);
        fixed && code.extra == fixed->value) {
        const int addressBits = bitsOf(*full->protocol, code.protocol, protocols::Role::Address);
        int fixedAddressBits = 0;
        for (const protocols::FieldDesc& field : fixed->variant->fields) {
            if (field.role == protocols::Role::Address) {
                fixedAddressBits = std::max(fixedAddressBits, field.shift + field.width);
            }
        }
        if (fixedAddressBits < addressBits && !fitsBits(code.address, fixedAddressBits)) {
            return "an MCE remote's address " + std::to_string(code.address) + " is above " +
                   std::to_string((1u << fixedAddressBits) - 1) + ": its top bit is the toggle";
        }
    }
    if (code.protocol == "RC-6A" && !code.extra) {
        return "RC-6A needs its customer code";
    }
    if (code.toggle && *code.toggle != 0 && *code.toggle != 1) {
        return "a toggle of " + std::to_string(*code.toggle) + ", not 0 or 1";
    }
    if (variantOfCode(*full, code) == nullptr) {
        return "the fields fit none of " + code.protocol + "'s frames" +
               (code.extra
                    ? " (" + std::string(protocols::extraName(code.protocol)) + " " +
                          protocols::fieldText(code.protocol, protocols::Role::Extra, *code.extra) +
                          ")"
                    : "");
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
            code.extra = kPanasonicMaker;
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
    const protocols::Variant* variant = variantOfCode(*row, *code);
    if (variant == nullptr) {
        throw std::invalid_argument("no frame of " + code->protocol + " holds these fields");
    }
    LevelWriter out;
    const int frames = std::max(1, key.repeat.framesPerPress);
    std::int64_t lastStartNs = 0;
    for (int i = 0; i < frames; ++i) {
        if (i > 0) {
            // The file's period from one frame's start to the next, or the row's own.
            const std::int64_t startNs =
                key.repeat.periodUs != 0
                    ? lastStartNs + std::int64_t{key.repeat.periodUs} * kNsPerUs
                    : (row->protocol->repeat.afterEnd ? out.nowNs() : lastStartNs) +
                          row->protocol->repeat.periodNs;
            if (startNs > out.nowNs()) {
                out.idle(startNs - out.nowNs());
            }
        }
        lastStartNs = out.nowNs();
        encodeFrame(*row, *variant, *code,
                    i == 0 ? protocols::FramePart::Whole : protocols::FramePart::Repeat, out);
    }
    return Raw{runsOf(out.levels()), row->fields.carrierHz, std::nullopt};
}

std::uint32_t repeatPeriodUs(const Code& code) {
    const Row* row = fullRowOf(code.protocol);
    return row != nullptr ? periodUsOf(*row, lengthUsOf(frameOf(code).runsUs)) : 0;
}

std::uint32_t gapAfterUs(const Code& code) {
    const Row* row = fullRowOf(code.protocol);
    if (row == nullptr) {
        return 0;
    }
    const std::uint64_t lengthUs = lengthUsOf(frameOf(code).runsUs);
    const std::uint32_t periodUs = periodUsOf(*row, lengthUs);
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
    std::vector<capture::Level> joined;
    for (const capture::Level& level : levels) {
        if (!joined.empty() && joined.back().level == level.level) {
            joined.back().lengthNs += level.lengthNs;
        } else {
            joined.push_back(level);
        }
    }
    return Raw{runsOf(joined), std::nullopt, std::nullopt};
}

}  // namespace remotes
