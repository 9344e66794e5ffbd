// SPDX-License-Identifier: MIT
// Flipper's .ir files: "Filetype: IR signals file", "Version: 1", then records of "key: value"
// lines parted by "#" lines: parsed keys (protocol, address and command as 4 bytes, lowest
// first) and raw keys (frequency, duty_cycle, data in µs from a burst).
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

#include "remotes/format_io.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr std::string_view kFiletype = "IR signals file";
constexpr std::string_view kVersion = "1";
constexpr std::size_t kMostRawValues = 1'024;
constexpr double kDefaultDuty = 0.33;
// The smallest duty cycle the file's six decimals hold: a smaller one above 0, which other
// formats carry, is written as this rather than as 0, which no carrier has.
constexpr double kLeastWrittenDuty = 0.000001;
constexpr int kFieldBytes = 4;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kNibbleMask = 0xF;
constexpr int kRc5xCommandBit = 64;
constexpr int kSony20AddressBits = 5;

// Flipper's address and command of a key, and back.
struct Fields {
    std::uint32_t address;
    std::uint32_t command;
};
using ToFlipper = Fields (*)(const Code&);
using FromFlipper = Code (*)(std::string_view protocol, Fields);

Fields plainTo(const Code& code) {
    return {code.address, code.command};
}
Code plainFrom(std::string_view protocol, Fields fields) {
    return Code{std::string(protocol), fields.address, fields.command, std::nullopt, std::nullopt};
}

// Flipper's NECext holds both bytes of the command, its copy the high one.
Fields necExtTo(const Code& code) {
    const std::uint32_t command =
        code.command > kByteMask ? code.command : code.command | ((~code.command & kByteMask) << 8);
    return {code.address, command};
}

// Flipper's RC5X command is the six bits after the start bits; the seventh is the protocol.
Fields rc5xTo(const Code& code) {
    return {code.address, code.command & (kRc5xCommandBit - 1)};
}
Code rc5xFrom(std::string_view protocol, Fields fields) {
    return Code{std::string(protocol), fields.address, fields.command | kRc5xCommandBit,
                std::nullopt, std::nullopt};
}

// SIRC20's address holds the extended code above the 5 address bits.
Fields sony20To(const Code& code) {
    return {code.address | (code.extra.value_or(0) << kSony20AddressBits), code.command};
}
Code sony20From(std::string_view protocol, Fields fields) {
    return Code{std::string(protocol), fields.address & ((1u << kSony20AddressBits) - 1),
                fields.command, fields.address >> kSony20AddressBits, std::nullopt};
}

// Kaseikyo: Flipper's address is id << 24 | maker << 8 | genre1 << 4 | genre2 and its command
// 10 bits; the frame sends genre1, genre2, the command's 10 bits and the id after the maker's
// parity, which the 12-bit address and 8-bit command here hold in the same order.
Fields kaseikyoTo(const Code& code) {
    const std::uint32_t genre1 = code.address & kNibbleMask;
    const std::uint32_t genre2 = (code.address >> 4) & kNibbleMask;
    const std::uint32_t command =
        ((code.address >> 8) & kNibbleMask) | ((code.command & 0x3F) << 4);
    const std::uint32_t id = (code.command >> 6) & 3;
    const std::uint32_t maker = code.extra.value_or(0) & 0xFFFF;
    return {(id << 24) | (maker << 8) | (genre1 << 4) | genre2, command};
}
Code kaseikyoFrom(std::string_view protocol, Fields fields) {
    const std::uint32_t genre1 = (fields.address >> 4) & kNibbleMask;
    const std::uint32_t genre2 = fields.address & kNibbleMask;
    const std::uint32_t id = (fields.address >> 24) & 3;
    const std::uint32_t maker = (fields.address >> 8) & 0xFFFF;
    const std::uint32_t command = fields.command & 0x3FF;
    return Code{std::string(protocol), genre1 | (genre2 << 4) | ((command & kNibbleMask) << 8),
                (command >> 4) | (id << 6), maker, std::nullopt};
}

struct Row {
    std::string_view flipper;
    std::string_view protocol;
    ToFlipper to;
    FromFlipper from;
};

// One row per protocol Flipper names. NEC42, NEC42ext, RCA and Pioneer are kept as Flipper
// gives them until a row here reads them.
constexpr Row kRows[] = {
    {"NEC", "NEC", &plainTo, &plainFrom},
    {"NECext", "NECext", &necExtTo, &plainFrom},
    {"NEC42", "NEC42", &plainTo, &plainFrom},
    {"NEC42ext", "NEC42ext", &plainTo, &plainFrom},
    {"Samsung32", "Samsung", &plainTo, &plainFrom},
    {"RC5", "RC-5", &plainTo, &plainFrom},
    {"RC5X", "RC-5X", &rc5xTo, &rc5xFrom},
    {"RC6", "RC-6", &plainTo, &plainFrom},
    {"SIRC", "Sony12", &plainTo, &plainFrom},
    {"SIRC15", "Sony15", &plainTo, &plainFrom},
    {"SIRC20", "Sony20", &sony20To, &sony20From},
    {"Kaseikyo", "Kaseikyo", &kaseikyoTo, &kaseikyoFrom},
    {"RCA", "RCA", &plainTo, &plainFrom},
    {"Pioneer", "Pioneer", &plainTo, &plainFrom},
};

const Row* rowByFlipperName(std::string_view name) {
    for (const Row& row : kRows) {
        if (row.flipper == name) {
            return &row;
        }
    }
    return nullptr;
}

const Row* rowByProtocol(std::string_view protocol) {
    for (const Row& row : kRows) {
        if (row.protocol == protocol) {
            return &row;
        }
    }
    return nullptr;
}

std::uint32_t bytesValue(const text::Line& line, std::string_view value, std::string_view what) {
    const std::vector<std::string_view> bytes = text::split(value, " \t");
    if (bytes.size() != kFieldBytes) {
        throw FormatError(line.number, std::string(what) + " has " + std::to_string(bytes.size()) +
                                           " bytes, not 4");
    }
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t byte = text::hexOn(line, bytes[i], what);
        if (bytes[i].size() > 2 || byte > kByteMask) {
            throw FormatError(line.number, std::string(what) + " byte \"" + std::string(bytes[i]) +
                                               "\" is not one byte");
        }
        result |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return result;
}

std::string bytesText(std::uint32_t value) {
    std::string result;
    for (int i = 0; i < kFieldBytes; ++i) {
        if (i > 0) {
            result += ' ';
        }
        result += text::hex((value >> (8 * i)) & kByteMask, 2);
    }
    return result;
}

// One record's "key: value" lines, each with the line it came from.
struct Record {
    int firstLine = 0;
    std::map<std::string, std::pair<text::Line, std::string_view>> values;

    const std::pair<text::Line, std::string_view>& need(const std::string& key) const {
        const auto found = values.find(key);
        if (found == values.end()) {
            throw FormatError(firstLine, "the key's record has no \"" + key + ":\" line");
        }
        return found->second;
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

Key keyOf(const Record& record) {
    const auto& [nameLine, name] = record.need("name");
    const auto& [typeLine, type] = record.need("type");
    Key key;
    key.name = std::string(name);
    if (type == "parsed") {
        const auto& [protocolLine, protocol] = record.need("protocol");
        const auto& [addressLine, address] = record.need("address");
        const auto& [commandLine, command] = record.need("command");
        const Fields fields{bytesValue(addressLine, address, "address"),
                            bytesValue(commandLine, command, "command")};
        if (protocol.empty()) {
            throw FormatError(protocolLine.number, "no protocol named");
        }
        const Row* row = rowByFlipperName(protocol);
        Code code = row != nullptr ? row->from(row->protocol, fields) : plainFrom(protocol, fields);
        code = normalized(code);
        if (const std::optional<std::string> error = fieldError(code)) {
            throw FormatError(protocolLine.number, *error);
        }
        key.signal = code;
        return key;
    }
    if (type != "raw") {
        throw FormatError(typeLine.number,
                          "type \"" + std::string(type) + "\" is neither \"parsed\" nor \"raw\"");
    }
    Raw raw;
    const auto& [frequencyLine, frequency] = record.need("frequency");
    const std::int64_t hz = text::integerOn(frequencyLine, frequency, "frequency");
    if (hz < 0 || hz > 1'000'000) {
        throw FormatError(frequencyLine.number,
                          "frequency " + std::to_string(hz) + " Hz is outside 0 to 1 MHz");
    }
    if (hz > 0) {
        raw.carrierHz = static_cast<std::uint32_t>(hz);
    }
    if (record.has("duty_cycle")) {
        const auto& [dutyLine, duty] = record.need("duty_cycle");
        const std::optional<double> share = text::decimal(duty);
        if (!share || *share <= 0.0 || *share > 1.0) {
            throw FormatError(dutyLine.number, "duty_cycle \"" + std::string(duty) +
                                                   "\" is not a share above 0 to 1");
        }
        raw.dutyCycle = *share;
    }
    const auto& [dataLine, data] = record.need("data");
    std::vector<std::int64_t> values;
    for (const std::string_view piece : text::split(data, " \t")) {
        values.push_back(text::integerOn(dataLine, piece, "data value"));
    }
    try {
        raw.runsUs = runsFromAlternating(values);
    } catch (const std::invalid_argument& error) {
        throw FormatError(dataLine.number, error.what());
    }
    key.signal = raw;
    return key;
}

}  // namespace

Remote readFlipper(std::string_view content, const std::string& name) {
    Remote remote;
    remote.name = name;
    const std::vector<text::Line> lines = text::linesOf(content);
    bool sawFiletype = false;
    bool sawVersion = false;
    Record record;
    const auto endRecord = [&] {
        if (!record.values.empty()) {
            remote.keys.push_back(keyOf(record));
        }
        record = Record{};
    };
    for (const text::Line& line : lines) {
        const std::string_view trimmed = text::trim(line.text);
        if (trimmed.empty()) {
            continue;
        }
        if (trimmed.front() == '#') {
            endRecord();
            continue;
        }
        const std::size_t colon = trimmed.find(':');
        if (colon == std::string_view::npos) {
            throw FormatError(line.number,
                              "\"" + std::string(trimmed) + "\" is no \"key: value\" line");
        }
        const std::string field(text::trim(trimmed.substr(0, colon)));
        const std::string_view value = text::trim(trimmed.substr(colon + 1));
        if (!sawFiletype) {
            if (field != "Filetype" || value != kFiletype) {
                throw FormatError(line.number,
                                  "a Flipper IR file begins with \"Filetype: IR signals file\"");
            }
            sawFiletype = true;
            continue;
        }
        if (!sawVersion) {
            if (field != "Version") {
                throw FormatError(line.number, "the \"Version:\" line is missing");
            }
            if (value != kVersion) {
                throw FormatError(line.number,
                                  "version " + std::string(value) + " is not read here (only 1)");
            }
            sawVersion = true;
            continue;
        }
        if (field == "name" && !record.values.empty()) {
            endRecord();  // records parted without a "#" line
        }
        if (record.values.empty()) {
            record.firstLine = line.number;
        }
        if (!record.values.emplace(field, std::make_pair(line, value)).second) {
            throw FormatError(line.number, "a second \"" + field + ":\" line in one key's record");
        }
    }
    if (!sawFiletype) {
        throw FormatError(0, "empty: no \"Filetype: IR signals file\" line");
    }
    endRecord();
    return remote;
}

Written writeFlipper(const Remote& remote) {
    Written written;
    std::ostringstream out;
    out << "Filetype: " << kFiletype << "\nVersion: " << kVersion << "\n";
    for (const Key& key : remote.keys) {
        const Code* code = key.code();
        const Row* row = code != nullptr ? rowByProtocol(code->protocol) : nullptr;
        if (code != nullptr && row == nullptr && rowOf(code->protocol) == nullptr) {
            written.warnings.push_back(
                {key.name,
                 "Flipper names no " + code->protocol + ", and no encoder here makes its timings",
                 true});
            continue;
        }
        if (row != nullptr) {
            const Fields fields = row->to(*code);
            out << "# \nname: " << key.name << "\ntype: parsed\nprotocol: " << row->flipper
                << "\naddress: " << bytesText(fields.address)
                << "\ncommand: " << bytesText(fields.command) << "\n";
            continue;
        }
        const RawFrame frame = rawFrameOf(key);
        if (code != nullptr) {
            written.warnings.push_back(
                {key.name, "written as raw timings: Flipper names no " + code->protocol, false});
        }
        if (frame.raw.runsUs.size() > kMostRawValues) {
            written.warnings.push_back(
                {key.name,
                 std::to_string(frame.raw.runsUs.size()) + " timings, more than Flipper's 1024",
                 true});
            continue;
        }
        if (!frame.raw.carrierHz) {
            written.warnings.push_back({key.name, "carrier not known: written as 38000 Hz", false});
        }
        char duty[16];
        std::snprintf(duty, sizeof duty, "%.6f",
                      std::max(frame.raw.dutyCycle.value_or(kDefaultDuty), kLeastWrittenDuty));
        out << "# \nname: " << key.name
            << "\ntype: raw\nfrequency: " << frame.raw.carrierHz.value_or(kDefaultCarrierHz)
            << "\nduty_cycle: " << duty << "\ndata:";
        for (const std::uint32_t run : frame.raw.runsUs) {
            out << ' ' << run;
        }
        out << "\n";
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
