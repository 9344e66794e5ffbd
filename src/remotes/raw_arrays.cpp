// SPDX-License-Identifier: MIT
// Raw arrays of the home-automation firmwares: ESPHome's transmit_raw (signed µs, a burst
// positive, with carrier_frequency beside it) in a YAML list of buttons, and Tasmota's
// "IRsend FREQ,µs,µs,..." (the carrier in kHz, runs in turn from a burst; or the compact form
// "+9000-4500+560..."), one command a line after a "# NAME" line.
#include <cmath>
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr std::int64_t kHzPerKhz = 1'000;
constexpr std::int64_t kLargestKhz = 1'000;

std::string unquoted(std::string_view value) {
    value = text::trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// "38kHz", "38000Hz", "38.0kHz", "38000": the carrier in Hz.
std::uint32_t carrierOf(const text::Line& line, std::string_view value) {
    std::string v = text::lower(unquoted(value));
    double scale = 1.0;
    if (v.size() > 3 && v.substr(v.size() - 3) == "khz") {
        scale = kHzPerKhz;
        v.resize(v.size() - 3);
    } else if (v.size() > 2 && v.substr(v.size() - 2) == "hz") {
        v.resize(v.size() - 2);
    }
    const std::optional<double> number = text::decimal(text::trim(v));
    if (!number || *number < 0 || *number * scale > 1e6) {
        throw FormatError(line.number,
                          "carrier_frequency \"" + std::string(value) + "\" is not 0 to 1 MHz");
    }
    return static_cast<std::uint32_t>(std::lround(*number * scale));
}

}  // namespace

Remote readEsphome(std::string_view content, const std::string& name) {
    Remote remote;
    remote.name = name;
    std::string keyName;
    std::optional<std::uint32_t> carrier;
    std::string code;  // the list, gathered over its lines
    int codeLine = 0;
    bool inCode = false;
    const auto finishKey = [&] {
        std::vector<std::int64_t> us;
        const text::Line line{codeLine, code};
        for (const std::string_view piece : text::split(code, " \t,[]")) {
            us.push_back(text::integerOn(line, piece, "timing"));
        }
        Raw raw;
        try {
            raw.runsUs = runsFromSigned(us);
        } catch (const std::invalid_argument& error) {
            throw FormatError(codeLine, error.what());
        }
        raw.carrierHz = carrier;
        remote.keys.push_back(
            Key{keyName.empty() ? "KEY" + std::to_string(remote.keys.size() + 1) : keyName, raw,
                Repeat{}});
        keyName.clear();
        carrier.reset();
        code.clear();
    };
    for (const text::Line& line : text::linesOf(content)) {
        std::string_view body = line.text;
        const std::size_t hash = body.find('#');
        if (hash != std::string_view::npos && !inCode) {
            body = body.substr(0, hash);
        }
        body = text::trim(body);
        if (inCode) {
            code += ' ';
            code += std::string(body);
            if (body.find(']') != std::string_view::npos) {
                inCode = false;
                finishKey();
            }
            continue;
        }
        if (text::startsWith(body, "- ")) {
            body = text::trim(body.substr(2));
        }
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string field(text::trim(body.substr(0, colon)));
        const std::string_view value = text::trim(body.substr(colon + 1));
        if (field == "name") {
            keyName = unquoted(value);
        } else if (field == "carrier_frequency") {
            carrier = carrierOf(line, value);
            if (*carrier == 0) {
                carrier.reset();
            }
        } else if (field == "code") {
            if (value.empty() || value.front() != '[') {
                throw FormatError(line.number, "code is not a [list] of timings");
            }
            code = std::string(value);
            codeLine = line.number;
            if (value.find(']') != std::string_view::npos) {
                finishKey();
            } else {
                inCode = true;
            }
        }
    }
    if (inCode) {
        throw FormatError(codeLine, "the code list has no closing \"]\"");
    }
    if (remote.keys.empty()) {
        throw FormatError(0, "no \"code: [...]\" of remote_transmitter.transmit_raw");
    }
    return remote;
}

Written writeEsphome(const Remote& remote) {
    Written written;
    std::ostringstream out;
    out << "# ESPHome buttons of the remote \"" << remote.name
        << "\", sent by remote_transmitter.transmit_raw\nbutton:\n";
    for (const Key& key : remote.keys) {
        RawFrame frame;
        try {
            frame = rawFrameOf(key);
        } catch (const std::invalid_argument& error) {
            written.warnings.push_back({key.name, error.what(), true});
            continue;
        }
        std::string name;
        for (const char c : key.name) {
            name += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        }
        out << "  - platform: template\n    name: \"" << name
            << "\"\n    on_press:\n      - remote_transmitter.transmit_raw:\n";
        if (frame.raw.carrierHz) {
            out << "          carrier_frequency: " << *frame.raw.carrierHz << "Hz\n";
        }
        out << "          code: [";
        for (std::size_t i = 0; i < frame.raw.runsUs.size(); ++i) {
            out << (i == 0 ? "" : ", ") << (i % 2 == 0 ? "" : "-") << frame.raw.runsUs[i];
        }
        out << "]\n";
        if (key.repeat.framesPerPress > 1) {
            out << "          repeat:\n            times: " << key.repeat.framesPerPress
                << "\n            wait_time: " << frame.gapUs << "us\n";
        }
    }
    written.text = out.str();
    return written;
}

Remote readTasmota(std::string_view content, const std::string& name) {
    Remote remote;
    remote.name = name;
    std::string keyName;
    for (const text::Line& line : text::linesOf(content)) {
        const std::string_view body = text::trim(line.text);
        if (body.empty()) {
            continue;
        }
        if (body.front() == '#' || text::startsWith(body, "//")) {
            keyName = std::string(text::trim(body.substr(body.front() == '#' ? 1 : 2)));
            continue;
        }
        if (text::lower(body.substr(0, 6)) != "irsend") {
            throw FormatError(line.number, "\"" + std::string(body) + "\" is no IRsend command");
        }
        const std::string_view arguments = text::trim(body.substr(6));
        const std::size_t comma = arguments.find(',');
        if (comma == std::string_view::npos || arguments.front() == '{') {
            throw FormatError(
                line.number,
                "IRsend without raw timings (FREQ,µs,...); protocol commands are not read here");
        }
        const std::int64_t frequency =
            text::integerOn(line, text::trim(arguments.substr(0, comma)), "frequency");
        if (frequency < 0 || frequency > kLargestKhz * kHzPerKhz) {
            throw FormatError(line.number,
                              "frequency " + std::to_string(frequency) + " is out of range");
        }
        const std::string_view timings = text::trim(arguments.substr(comma + 1));
        std::vector<std::int64_t> us;
        Raw raw;
        try {
            if (!timings.empty() && (timings.front() == '+' || timings.front() == '-')) {
                // The compact form: each run's sign says its level.
                std::size_t i = 0;
                while (i < timings.size()) {
                    const char sign = timings[i];
                    if (sign != '+' && sign != '-') {
                        throw FormatError(
                            line.number,
                            std::string("\"") + sign +
                                "\" in the compact form: its back-references are not read here");
                    }
                    std::size_t end = i + 1;
                    while (end < timings.size() && timings[end] >= '0' && timings[end] <= '9') {
                        ++end;
                    }
                    const std::int64_t value =
                        text::integerOn(line, timings.substr(i + 1, end - i - 1), "timing");
                    us.push_back(sign == '+' ? value : -value);
                    i = end;
                }
                raw.runsUs = runsFromSigned(us);
            } else {
                for (const std::string_view piece : text::split(timings, ", \t")) {
                    us.push_back(text::integerOn(line, piece, "timing"));
                }
                raw.runsUs = runsFromAlternating(us);
            }
        } catch (const std::invalid_argument& error) {
            throw FormatError(line.number, error.what());
        }
        if (frequency > 0) {
            raw.carrierHz = static_cast<std::uint32_t>(
                frequency <= kLargestKhz ? frequency * kHzPerKhz : frequency);
        }
        remote.keys.push_back(
            Key{keyName.empty() ? "KEY" + std::to_string(remote.keys.size() + 1) : keyName, raw,
                Repeat{}});
        keyName.clear();
    }
    if (remote.keys.empty()) {
        throw FormatError(0, "no IRsend command");
    }
    return remote;
}

Written writeTasmota(const Remote& remote) {
    Written written;
    std::ostringstream out;
    for (const Key& key : remote.keys) {
        RawFrame frame;
        try {
            frame = rawFrameOf(key);
        } catch (const std::invalid_argument& error) {
            written.warnings.push_back({key.name, error.what(), true});
            continue;
        }
        out << "# " << key.name << "\nIRsend "
            << (frame.raw.carrierHz ? (*frame.raw.carrierHz + kHzPerKhz / 2) / kHzPerKhz : 0);
        for (const std::uint32_t run : frame.raw.runsUs) {
            out << ',' << run;
        }
        out << "\n";
        if (frame.raw.carrierHz && *frame.raw.carrierHz % kHzPerKhz != 0) {
            written.warnings.push_back({key.name, "carrier rounded to whole kHz", false});
        }
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
