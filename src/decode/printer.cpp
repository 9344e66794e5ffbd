// SPDX-License-Identifier: MIT
// tarvik-decode's output in its three formats.
#include "decode/printer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "protocols/fields.h"
#include "reading/reading.h"
#include "trace/trace_text.h"

namespace decode {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
// The summary column of a remote's key held as a code rather than as timings.
constexpr std::string_view kParsedSummary = "a code in the file, not decoded from levels";

std::string seconds(std::int64_t ns) {
    return fixed(static_cast<double>(ns) / 1e9, 3);
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

std::string microseconds(std::int64_t ns) {
    return std::to_string(ns / kNsPerUs);
}

// A field in hex, beside its number, whatever the protocol's own notation.
std::string hexText(const protocols::KeyPress& press, protocols::Role role, std::uint32_t value) {
    return protocols::fieldText(press.protocol, role, value, protocols::Notation::Hex);
}

std::string validText(const std::optional<bool>& valid) {
    return valid ? (*valid ? "yes" : "no") : "";
}

// An unknown signal's summary: what tells its keys apart.
const std::string& summaryOf(const protocols::KeyPress& press) {
    static const std::string none;
    return press.frames.empty() ? none : press.frames.front().summary;
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Printer::header() {
    if (format_ == Format::Text) {
        out_ << padLeft("start", 11) << "  " << padRight("protocol", 8) << "  toggle  address"
             << "  command  repeats  errors  valid  extra\n";
    } else if (format_ == Format::Csv) {
        out_ << "start_us,end_us,protocol,toggle,address,command,repeats,errors,valid,extra,"
                "summary,key\n";
    }
}

void Printer::file(const std::string& name) {
    if (format_ == Format::Text) {
        out_ << name << ":\n";
    }
}

void Printer::keyPress(const protocols::KeyPress& press, const std::string& key) {
    this->press(press, key, false);
}

void Printer::parsedKey(const protocols::KeyPress& code, const std::string& key) {
    press(code, key, true);
}

void Printer::keyHeading(const std::string& key, bool parsed) {
    if (key.empty() || (key == lastKey_ && parsed == lastParsed_)) {
        return;
    }
    lastKey_ = key;
    lastParsed_ = parsed;
    out_ << "key " << key << (parsed ? " (a code in the file, not decoded from levels)" : "")
         << ":\n";
}

void Printer::press(const protocols::KeyPress& press, const std::string& key, bool parsed) {
    const std::string toggle = press.toggle ? std::to_string(*press.toggle) : "";
    const std::string address =
        protocols::fieldText(press.protocol, protocols::Role::Address, press.address);
    const std::string command =
        protocols::fieldText(press.protocol, protocols::Role::Command, press.command);
    const std::string extra =
        press.extra ? protocols::fieldText(press.protocol, protocols::Role::Extra, *press.extra)
                    : "";
    switch (format_) {
        case Format::Text:
            keyHeading(key, parsed);
            out_ << padLeft(parsed ? "-" : reading::pressTimeText(press.startNs), 11) << "  "
                 << padRight(press.protocol, 8) << "  " << padLeft(toggle.empty() ? "-" : toggle, 6)
                 << "  " << padLeft(address, 7) << "  " << padLeft(command, 7) << "  "
                 << padLeft(std::to_string(press.repeats), 7) << "  "
                 << padLeft(parsed ? "-" : std::to_string(press.errors.size()), 6) << "  "
                 << padLeft(press.valid ? validText(press.valid) : "-", 5)
                 << (press.extra ? "  " + extra : "")
                 << (summaryOf(press).empty() ? "" : "  " + summaryOf(press)) << '\n';
            for (const protocols::ErrorMark& mark : press.errors) {
                out_ << "             error at " << fixed(static_cast<double>(mark.atNs) / 1e9, 6)
                     << " s: " << mark.what << '\n';
            }
            break;
        case Format::Csv: {
            std::string errors;
            for (const protocols::ErrorMark& mark : press.errors) {
                errors +=
                    (errors.empty() ? "" : "; ") + microseconds(mark.atNs) + " us: " + mark.what;
            }
            out_ << (parsed ? "" : microseconds(press.startNs)) << ','
                 << (parsed ? "" : microseconds(press.endNs)) << ',' << csvField(press.protocol)
                 << ',' << toggle << ',' << address << ',' << command << ',' << press.repeats << ','
                 << csvField(errors) << ',' << validText(press.valid) << ',' << extra << ','
                 << csvField(parsed ? std::string(kParsedSummary) : summaryOf(press)) << ','
                 << csvField(key) << '\n';
            break;
        }
        case Format::Jsonl: {
            out_ << "{\"start_us\":" << (parsed ? "null" : microseconds(press.startNs))
                 << ",\"end_us\":" << (parsed ? "null" : microseconds(press.endNs))
                 << ",\"protocol\":" << jsonString(press.protocol)
                 << ",\"toggle\":" << (toggle.empty() ? "null" : toggle)
                 << ",\"address\":" << press.address << ",\"address_hex\":"
                 << jsonString(hexText(press, protocols::Role::Address, press.address))
                 << ",\"command\":" << press.command << ",\"command_hex\":"
                 << jsonString(hexText(press, protocols::Role::Command, press.command))
                 << ",\"repeats\":" << press.repeats << ",\"errors\":[";
            for (std::size_t i = 0; i < press.errors.size(); ++i) {
                out_ << (i > 0 ? "," : "") << "{\"at_us\":" << microseconds(press.errors[i].atNs)
                     << ",\"what\":" << jsonString(press.errors[i].what) << '}';
            }
            out_ << "],\"valid\":" << (press.valid ? (*press.valid ? "true" : "false") : "null");
            if (press.extra) {
                out_ << ",\"extra\":" << *press.extra << ",\"extra_hex\":"
                     << jsonString(hexText(press, protocols::Role::Extra, *press.extra));
            }
            if (!summaryOf(press).empty()) {
                out_ << ",\"summary\":" << jsonString(summaryOf(press));
            }
            if (!key.empty()) {
                out_ << ",\"key\":" << jsonString(key);  // as extra, only where there is one
            }
            if (parsed) {
                out_ << ",\"decoded_from_levels\":false";
            }
            out_ << "}\n";
            break;
        }
    }
    out_.flush();  // each press the moment it is found
}

void Printer::levels(const std::vector<capture::Level>& levels) {
    std::string text;
    for (const capture::Level& level : levels) {
        const std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
        trace::appendTraceLine(text, level.level,
                               static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX)));
    }
    out_ << text;
}

void Printer::summary(const Summary& summary, bool toError) {
    std::ostream& to = toError ? err_ : out_;
    if (format_ == Format::Jsonl && !toError) {
        to << "{\"summary\":{";
        if (!summary.file.empty()) {
            to << "\"file\":" << jsonString(summary.file) << ',';
        }
        to << "\"key_presses\":" << summary.keyPresses;
        if (summary.parsedKeys > 0) {
            to << ",\"parsed_keys\":" << summary.parsedKeys;
        }
        to << ",\"frames\":" << summary.frames << ",\"levels\":" << summary.levels
           << ",\"length_us\":" << microseconds(summary.lengthNs);
        if (summary.dropped) {
            to << ",\"dropped_levels\":" << *summary.dropped;
        }
        if (summary.carrier.present) {
            to << ",\"carrier_hz\":" << fixed(summary.carrier.frequencyHz, 0)
               << ",\"carrier_duty\":" << fixed(summary.carrier.dutyCycle, 3);
        }
        to << "}}\n";
        return;
    }
    to << (summary.file.empty() ? "" : summary.file + ": ")
       << reading::counted(summary.keyPresses, "key press", "key presses")
       << (summary.parsedKeys > 0
               ? " (" + std::to_string(summary.parsedKeys) + " of them codes in the file)"
               : "")
       << ", " << reading::counted(summary.frames, "frame", "frames") << ", "
       << reading::counted(summary.levels, "level", "levels") << " in " << seconds(summary.lengthNs)
       << " s";
    if (summary.dropped) {
        to << ", " << reading::counted(*summary.dropped, "level", "levels") << " dropped";
    }
    if (summary.carrier.present) {
        to << ", " << reading::carrierText(summary.carrier);
    }
    to << '\n';
}
}  // namespace decode
