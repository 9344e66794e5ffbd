// SPDX-License-Identifier: MIT
// Pronto hex: one key a line, "NAME: WORDS", each word 4 hex digits. Learned (0000) and
// unmodulated (0100) codes: the carrier code, the once and the repeat pairs' counts, then the
// pairs in carrier periods. Short forms: 5000 RC-5 (D, F), 5001 RC-5x with a subdevice
// (D, S, F), 6000 RC-6 mode 0 (D, F), 900A NEC (D << 8 | S, F << 8 | ~F).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr double kPeriodPerCodeUs = 0.241246;  // one step of the carrier code
constexpr std::uint32_t kLearned = 0x0000;
constexpr std::uint32_t kUnmodulated = 0x0100;
constexpr std::uint32_t kRc5 = 0x5000;
constexpr std::uint32_t kRc5x = 0x5001;
constexpr std::uint32_t kRc6 = 0x6000;
constexpr std::uint32_t kNec = 0x900A;
constexpr std::uint32_t kRc5Code = 0x0073;  // 36 kHz
constexpr std::uint32_t kNecCode = 0x006D;  // 38 kHz
constexpr std::uint32_t kWordMax = 0xFFFF;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kRc5CommandLimit = 128;
constexpr std::uint32_t kRc5AddressLimit = 32;
constexpr std::size_t kHeaderWords = 4;

// A protocol Pronto's short forms name but no row here reads yet.
constexpr std::string_view kRc5x20 = "RC-5X-20";

std::string words(const std::vector<std::uint32_t>& values) {
    std::string result;
    for (const std::uint32_t value : values) {
        if (!result.empty()) {
            result += ' ';
        }
        result += text::hex(value, 4);
    }
    return result;
}

std::optional<std::vector<std::uint32_t>> shortForm(const Code& code) {
    if ((code.protocol == "RC-5" || code.protocol == "RC-5X") && code.command < kRc5CommandLimit &&
        code.address < kRc5AddressLimit) {
        return std::vector<std::uint32_t>{kRc5, kRc5Code, 0, 1, code.address, code.command};
    }
    if (code.protocol == "RC-6") {
        return std::vector<std::uint32_t>{kRc6, kRc5Code, 0, 1, code.address, code.command};
    }
    if (code.protocol == kRc5x20) {
        return std::vector<std::uint32_t>{kRc5x,
                                          kRc5Code,
                                          0,
                                          2,
                                          code.address & kByteMask,
                                          code.extra.value_or(0) & kByteMask,
                                          code.command & kByteMask,
                                          0};
    }
    if (code.protocol == "NEC" || code.protocol == "NECext") {
        const std::uint32_t device = code.address & kByteMask;
        const std::uint32_t subdevice =
            code.protocol == "NEC" ? (~code.address & kByteMask) : (code.address >> 8) & kByteMask;
        const std::uint32_t command = code.command & kByteMask;
        const std::uint32_t copy = code.command > kByteMask ? (code.command >> 8) & kByteMask
                                                            : (~code.command & kByteMask);
        return std::vector<std::uint32_t>{
            kNec, kNecCode, 0, 1, (device << 8) | subdevice, (command << 8) | copy};
    }
    return std::nullopt;
}

Code codeOfShortForm(const text::Line& line, const std::vector<std::uint32_t>& w) {
    const auto needWords = [&](std::size_t count) {
        if (w.size() < kHeaderWords + count) {
            throw FormatError(line.number, "the short form " + text::hex(w[0], 4) + " needs " +
                                               std::to_string(count) + " words after its four");
        }
    };
    if (w[0] == kRc5) {
        needWords(2);
        if (w[4] >= kRc5AddressLimit || w[5] >= kRc5CommandLimit) {
            throw FormatError(line.number, "RC-5's device is below 32 and its function below 128");
        }
        return normalized(Code{"RC-5", w[4], w[5], std::nullopt, 0});
    }
    if (w[0] == kRc6) {
        needWords(2);
        if (w[4] > kByteMask || w[5] > kByteMask) {
            throw FormatError(line.number, "RC-6's device and function are bytes");
        }
        return normalized(Code{"RC-6", w[4], w[5], std::nullopt, 0});
    }
    if (w[0] == kRc5x) {
        needWords(3);
        return Code{std::string(kRc5x20), w[4], w[6], w[5], std::nullopt};
    }
    needWords(2);
    const std::uint32_t device = w[4] >> 8;
    const std::uint32_t subdevice = w[4] & kByteMask;
    const std::uint32_t command = w[5] >> 8;
    const std::uint32_t copy = w[5] & kByteMask;
    Code code{"NECext", device | (subdevice << 8), command, std::nullopt, std::nullopt};
    if (copy != (~command & kByteMask)) {
        code.command = command | (copy << 8);
    }
    return normalized(code);
}

Key keyOfLine(const text::Line& line, std::string name) {
    std::vector<std::uint32_t> w;
    const std::size_t colon = line.text.rfind(':');
    const std::string_view body =
        colon == std::string_view::npos ? line.text : line.text.substr(colon + 1);
    for (const std::string_view piece : text::split(body, " \t")) {
        const std::uint64_t value = text::hexOn(line, piece, "word");
        if (piece.size() != 4) {
            throw FormatError(line.number,
                              "word \"" + std::string(piece) + "\" is not 4 hex digits");
        }
        w.push_back(static_cast<std::uint32_t>(value));
    }
    if (colon != std::string_view::npos) {
        name = std::string(text::trim(line.text.substr(0, colon)));
    }
    if (w.size() < kHeaderWords) {
        throw FormatError(line.number, "fewer than the 4 words every Pronto code begins with");
    }
    if (w[0] == kRc5 || w[0] == kRc5x || w[0] == kRc6 || w[0] == kNec) {
        return Key{name, codeOfShortForm(line, w), Repeat{}};
    }
    if (w[0] != kLearned && w[0] != kUnmodulated) {
        throw FormatError(line.number,
                          "type " + text::hex(w[0], 4) +
                              " is not read here (0000, 0100, 5000, 5001, 6000, 900A)");
    }
    if (w[1] == 0) {
        throw FormatError(line.number, "carrier code 0000");
    }
    const std::size_t once = w[2];
    const std::size_t repeat = w[3];
    if (w.size() != kHeaderWords + 2 * (once + repeat)) {
        throw FormatError(line.number, std::to_string(once) + " once and " +
                                           std::to_string(repeat) + " repeat pairs need " +
                                           std::to_string(kHeaderWords + 2 * (once + repeat)) +
                                           " words, not " + std::to_string(w.size()));
    }
    if (once + repeat == 0) {
        throw FormatError(line.number, "no pairs");
    }
    const double periodUs = w[1] * kPeriodPerCodeUs;
    // The once part when there is one, else the repeat part: one frame of the key.
    const std::size_t from = once > 0 ? kHeaderWords : kHeaderWords + 2 * once;
    const std::size_t to = once > 0 ? kHeaderWords + 2 * once : w.size();
    std::vector<std::int64_t> us;
    for (std::size_t i = from; i < to; ++i) {
        us.push_back(std::llround(w[i] * periodUs));
    }
    Raw raw;
    try {
        raw.runsUs = runsFromAlternating(us);
    } catch (const std::invalid_argument& error) {
        throw FormatError(line.number, error.what());
    }
    if (w[0] == kLearned) {
        raw.carrierHz = static_cast<std::uint32_t>(std::lround(1e6 / periodUs));
    }
    return Key{name, raw, Repeat{}};
}

void appendPairs(std::vector<std::uint32_t>& out, const RawFrame& frame, double periodUs) {
    for (std::size_t i = 0; i < frame.raw.runsUs.size(); ++i) {
        const auto periods = static_cast<std::uint32_t>(
            std::clamp<long long>(std::llround(frame.raw.runsUs[i] / periodUs), 1, kWordMax));
        out.push_back(periods);
    }
    out.push_back(static_cast<std::uint32_t>(std::clamp<long long>(
        std::llround(std::max<std::uint32_t>(frame.gapUs, 1) / periodUs), 1, kWordMax)));
}

}  // namespace

Key prontoKey(std::string_view words, const std::string& name, int line) {
    return keyOfLine(text::Line{line, words}, name);
}

Remote readPronto(std::string_view content, const std::string& name) {
    return readCodeLines(content, name, keyOfLine, "Pronto code");
}

Written writePronto(const Remote& remote) {
    Written written;
    std::ostringstream out;
    out << "# Pronto hex of the remote \"" << remote.name << "\", one key a line\n";
    for (const Key& key : remote.keys) {
        const Code* code = key.code();
        const std::optional<std::vector<std::uint32_t>> shortWords =
            code != nullptr ? shortForm(*code) : std::nullopt;
        if (code != nullptr && rowOf(code->protocol) == nullptr) {
            if (shortWords) {
                out << key.name << ": " << words(*shortWords) << "\n";
            } else {
                written.warnings.push_back({key.name,
                                            "no encoder for " + code->protocol +
                                                " here yet, and Pronto has no short form of it",
                                            true});
            }
            continue;
        }
        const RawFrame first = rawFrameOf(key);
        if (!first.raw.carrierHz) {
            written.warnings.push_back({key.name, "carrier not known: written as 38000 Hz", false});
        }
        const double carrierHz = first.raw.carrierHz.value_or(kDefaultCarrierHz);
        // The code of the carrier's period, one to 0xFFFF (some 63 Hz to 4 MHz).
        const auto carrierCode = static_cast<std::uint32_t>(
            std::clamp<long>(std::lround(1e6 / (carrierHz * kPeriodPerCodeUs)), 1, kWordMax));
        const double periodUs = carrierCode * kPeriodPerCodeUs;
        std::vector<std::uint32_t> w{kLearned, carrierCode, 0, 0};
        if (first.raw.runsUs.size() + 1 > std::size_t{2} * kWordMax) {
            written.warnings.push_back({key.name, "more pairs than Pronto's 65535", true});
            continue;
        }
        appendPairs(w, first, periodUs);
        w[2] = static_cast<std::uint32_t>((w.size() - kHeaderWords) / 2);
        if (code != nullptr) {
            const std::size_t before = w.size();
            appendPairs(w, repeatFrameOf(key), periodUs);
            w[3] = static_cast<std::uint32_t>((w.size() - before) / 2);
        }
        out << key.name << ": " << words(w) << "\n";
        if (shortWords) {
            out << "#   short form: " << words(*shortWords) << "\n";
        }
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
