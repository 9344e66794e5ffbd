// SPDX-License-Identifier: MIT
// Broadlink's IR codes as Home Assistant and python-broadlink keep them: base64 of 0x26 (IR),
// a repeat count, the length of the timings (2 bytes, lowest first), then each run in ticks of
// 269/8192 ms (32.84 µs): one byte, or 0x00 and two bytes highest first for longer ones. One
// key a line, "NAME: BASE64".
#include <algorithm>
#include <cmath>
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr double kTickUs = 269'000.0 / 8'192.0;
constexpr std::uint8_t kInfrared = 0x26;
constexpr std::uint8_t kRf433 = 0xB2;
constexpr std::uint8_t kRf315 = 0xD7;
constexpr std::size_t kHeaderBytes = 4;
constexpr unsigned kByteMask = 0xFF;
constexpr unsigned kLongestTicks = 0xFFFF;
constexpr int kMostRepeats = 255;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned a = bytes[i];
        const unsigned b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const unsigned c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const unsigned group = (a << 16) | (b << 8) | c;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::vector<std::uint8_t> unbase64(const text::Line& line, std::string_view text) {
    std::vector<std::uint8_t> bytes;
    unsigned group = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == '=') {
            padding = true;
            continue;
        }
        const std::size_t value = kAlphabet.find(c == '-' ? '+' : c == '_' ? '/' : c);
        if (value == std::string_view::npos || padding) {
            throw FormatError(line.number, std::string("\"") + c + "\" is not base64");
        }
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((group >> bits) & kByteMask));
        }
    }
    return bytes;
}

Key keyOfLine(const text::Line& line, std::string name) {
    std::string_view body = text::trim(line.text);
    const std::size_t colon = body.rfind(':');
    if (colon != std::string_view::npos) {
        name = std::string(text::trim(body.substr(0, colon)));
        body = text::trim(body.substr(colon + 1));
    }
    const std::vector<std::uint8_t> bytes = unbase64(line, body);
    if (bytes.size() < kHeaderBytes) {
        throw FormatError(line.number, "fewer than the 4 bytes a Broadlink code begins with");
    }
    if (bytes[0] == kRf433 || bytes[0] == kRf315) {
        throw FormatError(line.number, "a radio code (RF), not infrared");
    }
    if (bytes[0] != kInfrared) {
        throw FormatError(line.number,
                          "type 0x" + text::hex(bytes[0], 2) + " is not infrared (0x26)");
    }
    const std::size_t length = bytes[2] | (static_cast<std::size_t>(bytes[3]) << 8);
    if (kHeaderBytes + length > bytes.size()) {
        throw FormatError(line.number, "its length says " + std::to_string(length) +
                                           " bytes, but " +
                                           std::to_string(bytes.size() - kHeaderBytes) + " follow");
    }
    std::vector<std::int64_t> us;
    for (std::size_t i = kHeaderBytes; i < kHeaderBytes + length; ++i) {
        unsigned ticks = bytes[i];
        if (ticks == 0) {
            if (i + 2 >= kHeaderBytes + length) {
                break;  // a trailing escape without its bytes: the padding's zeros
            }
            ticks = (static_cast<unsigned>(bytes[i + 1]) << 8) | bytes[i + 2];
            i += 2;
        }
        us.push_back(std::llround(ticks * kTickUs));
    }
    Raw raw;
    try {
        raw.runsUs = runsFromAlternating(us);
    } catch (const std::invalid_argument& error) {
        throw FormatError(line.number, error.what());
    }
    return Key{name, raw, Repeat{bytes[1] + 1, 0}};
}

void appendTicks(std::vector<std::uint8_t>& out, std::uint32_t us) {
    const auto ticks =
        static_cast<unsigned>(std::clamp<long long>(std::llround(us / kTickUs), 1, kLongestTicks));
    if (ticks <= kByteMask) {
        out.push_back(static_cast<std::uint8_t>(ticks));
        return;
    }
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(ticks >> 8));
    out.push_back(static_cast<std::uint8_t>(ticks & kByteMask));
}

}  // namespace

Remote readBroadlink(std::string_view content, const std::string& name) {
    return readCodeLines(content, name, keyOfLine, "Broadlink code");
}

Written writeBroadlink(const Remote& remote) {
    Written written;
    std::ostringstream out;
    out << "# Broadlink codes of the remote \"" << remote.name << "\", one key a line\n";
    for (const Key& key : remote.keys) {
        RawFrame frame;
        try {
            frame = rawFrameOf(key);
        } catch (const std::invalid_argument& error) {
            written.warnings.push_back({key.name, error.what(), true});
            continue;
        }
        if (frame.raw.carrierHz &&
            std::abs(static_cast<double>(*frame.raw.carrierHz) - kDefaultCarrierHz) > 2'000) {
            written.warnings.push_back({key.name,
                                        "Broadlink sends 38 kHz, not the key's " +
                                            std::to_string(*frame.raw.carrierHz) + " Hz",
                                        false});
        }
        std::vector<std::uint8_t> timings;
        for (const std::uint32_t run : frame.raw.runsUs) {
            appendTicks(timings, run);
        }
        appendTicks(timings, frame.gapUs);
        if (timings.size() > kLongestTicks) {
            written.warnings.push_back({key.name, "longer than a Broadlink code can be", true});
            continue;
        }
        const int repeats = std::clamp(key.repeat.framesPerPress - 1, 0, kMostRepeats);
        std::vector<std::uint8_t> bytes{kInfrared, static_cast<std::uint8_t>(repeats),
                                        static_cast<std::uint8_t>(timings.size() & kByteMask),
                                        static_cast<std::uint8_t>(timings.size() >> 8)};
        bytes.insert(bytes.end(), timings.begin(), timings.end());
        out << key.name << ": " << base64(bytes) << "\n";
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
