// SPDX-License-Identifier: MIT
// Port texts: "COMn: key=value ..." and "COMn,baud,parity,data,stop", each value checked
// against what a serial port can be set to.
#include "portlines/port_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace portlines {

namespace {

constexpr int kFewestDataBits = 5;
constexpr int kMostDataBits = 8;

// The rates that every POSIX system and Windows can set by name.
constexpr std::array<std::int32_t, 18> kBaudRates = {50,   75,    110,   134,   150,    200,
                                                     300,  600,   1200,  1800,  2400,   4800,
                                                     9600, 19200, 38400, 57600, 115200, 230400};

// What separates the keys of a mode string.
constexpr std::string_view kBlanks = " \t";

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// A number written with digits only: no sign, no blanks, nothing after it.
std::optional<int> parseDigits(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> parsePortNumber(std::string_view text) {
    const std::optional<int> number = parseDigits(text);
    if (!number || *number < kLowestPortNumber || *number > kHighestPortNumber) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::int32_t> parseBaud(std::string_view text) {
    const std::optional<int> baud = parseDigits(text);
    if (!baud || std::find(kBaudRates.begin(), kBaudRates.end(), *baud) == kBaudRates.end()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*baud);
}

std::optional<Parity> parseParity(std::string_view text) {
    if (text.size() != 1) {
        return std::nullopt;
    }
    switch (lower(text[0])) {
        case 'n':
            return Parity::None;
        case 'e':
            return Parity::Even;
        case 'o':
            return Parity::Odd;
        case 'm':
            return Parity::Mark;
        case 's':
            return Parity::Space;
        default:
            return std::nullopt;
    }
}

std::optional<int> parseDataBits(std::string_view text) {
    const std::optional<int> bits = parseDigits(text);
    if (!bits || *bits < kFewestDataBits || *bits > kMostDataBits) {
        return std::nullopt;
    }
    return bits;
}

std::optional<StopBits> parseStopBits(std::string_view text) {
    if (text == "1") {
        return StopBits::One;
    }
    if (text == "1.5") {
        return StopBits::OneAndHalf;
    }
    if (text == "2") {
        return StopBits::Two;
    }
    return std::nullopt;
}

// Splits "COMn" off the front of the text; the rest follows the number.
struct PortPrefix {
    int portNumber;
    std::string_view rest;
};

constexpr std::string_view kCom = "COM";

std::optional<PortPrefix> splitPortPrefix(std::string_view text, char separator) {
    if (text.size() < kCom.size() || !equalsIgnoringCase(text.substr(0, kCom.size()), kCom)) {
        return std::nullopt;
    }
    const std::size_t numberEnd = text.find(separator, kCom.size());
    if (numberEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int> number =
        parsePortNumber(text.substr(kCom.size(), numberEnd - kCom.size()));
    if (!number) {
        return std::nullopt;
    }
    return PortPrefix{*number, text.substr(numberEnd + 1)};
}

// The mode string's keys that have been given so far.
struct SeenKeys {
    bool baud = false;
    bool data = false;
    bool parity = false;
    bool stop = false;
};

template <typename Value, typename Field>
bool setOnce(bool& seen, const std::optional<Value>& value, Field& field) {
    if (seen || !value) {
        return false;
    }
    seen = true;
    field = *value;
    return true;
}

// Applies one "key=value" of the mode string; false for an unknown key, a key given
// before, or a value that the key cannot take.
bool applyModeKey(std::string_view word, PortSettings& settings, SeenKeys& seen) {
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    if (equalsIgnoringCase(key, "baud")) {
        return setOnce(seen.baud, parseBaud(value), settings.baud);
    }
    if (equalsIgnoringCase(key, "data")) {
        return setOnce(seen.data, parseDataBits(value), settings.dataBits);
    }
    if (equalsIgnoringCase(key, "parity")) {
        return setOnce(seen.parity, parseParity(value), settings.parity);
    }
    if (equalsIgnoringCase(key, "stop")) {
        return setOnce(seen.stop, parseStopBits(value), settings.stopBits);
    }
    return false;
}

// "COMn: baud=9600 data=8 parity=N stop=1": keys in any order, each at most once, blanks
// between them; a key left out keeps its default (9600 baud, 8 data bits, no parity, 1 stop
// bit).
std::optional<PortSettings> parseModeString(std::string_view text) {
    const std::optional<PortPrefix> prefix = splitPortPrefix(text, ':');
    if (!prefix) {
        return std::nullopt;
    }
    PortSettings settings;
    settings.portNumber = prefix->portNumber;
    SeenKeys seen;
    std::string_view rest = prefix->rest;
    while (true) {
        const std::size_t wordStart = rest.find_first_not_of(kBlanks);
        if (wordStart == std::string_view::npos) {
            return settings;
        }
        rest.remove_prefix(wordStart);
        const std::size_t wordEnd = std::min(rest.find_first_of(kBlanks), rest.size());
        if (!applyModeKey(rest.substr(0, wordEnd), settings, seen)) {
            return std::nullopt;
        }
        rest.remove_prefix(wordEnd);
    }
}

// "COMn,baud,parity,data,stop": exactly these five fields, no blanks.
std::optional<PortSettings> parseShortForm(std::string_view text) {
    const std::optional<PortPrefix> prefix = splitPortPrefix(text, ',');
    if (!prefix) {
        return std::nullopt;
    }
    constexpr std::size_t kFieldsAfterPort = 4;
    std::array<std::string_view, kFieldsAfterPort> fields;
    std::string_view rest = prefix->rest;
    for (std::size_t i = 0; i < kFieldsAfterPort; ++i) {
        const std::size_t comma = rest.find(',');
        const bool last = i + 1 == kFieldsAfterPort;
        if (last != (comma == std::string_view::npos)) {
            return std::nullopt;  // too few or too many fields
        }
        fields[i] = rest.substr(0, comma);
        rest = last ? std::string_view() : rest.substr(comma + 1);
    }
    const std::optional<std::int32_t> baud = parseBaud(fields[0]);
    const std::optional<Parity> parity = parseParity(fields[1]);
    const std::optional<int> dataBits = parseDataBits(fields[2]);
    const std::optional<StopBits> stopBits = parseStopBits(fields[3]);
    if (!baud || !parity || !dataBits || !stopBits) {
        return std::nullopt;
    }
    return PortSettings{prefix->portNumber, *baud, *parity, *dataBits, *stopBits};
}

}  // namespace

std::optional<PortSettings> parsePortText(std::string_view text) {
    // A mode string's port name ends at its colon, a short form's at its first comma.
    const std::size_t colon = text.find(':');
    const std::size_t comma = text.find(',');
    if (colon != std::string_view::npos && (comma == std::string_view::npos || colon < comma)) {
        return parseModeString(text);
    }
    return parseShortForm(text);
}

std::string portName(int portNumber) {
    return std::string(kCom) + std::to_string(portNumber);
}

std::string windowPortText(int portNumber) {
    return portName(portNumber) + ": baud=9600 data=8 parity=N stop=1";
}

std::optional<int> parsePortName(std::string_view text) {
    if (text.size() <= kCom.size() || !equalsIgnoringCase(text.substr(0, kCom.size()), kCom)) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(kCom.size());
    if (digits.front() == '0') {
        return std::nullopt;  // "COM01" is no port's name
    }
    return parsePortNumber(digits);
}

}  // namespace portlines
