// SPDX-License-Identifier: MIT
// The unknown signal's summary: the frame's extent, its leader, its coding, its bits.
#include "protocols/unknown.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "protocols/biphase.h"
#include "protocols/reading.h"

namespace protocols::unknown {

namespace {

constexpr std::size_t kMaxBits = kMaxLevels;
constexpr int kBitsPerHexDigit = 4;
constexpr std::size_t kBitsPerByte = 8;
constexpr unsigned kByteMask = 0xFF;
constexpr unsigned kLowNibble = 0xF;

// The levels of one frame, and the bits read from them.
struct Signal {
    std::span<const capture::Level> levels;  // from the first burst to the last
    std::size_t dataAt = 0;                  // after the leader, if there is one
    std::array<std::uint8_t, kMaxBits> bits{};
    std::array<std::int64_t, kMaxBits + 1> edgesNs{};
    std::size_t bitCount = 0;
    std::int64_t unitNs = 0;

    void addBit(std::uint8_t bit, std::int64_t startNs, std::int64_t endNs) {
        if (bitCount < kMaxBits) {
            bits[bitCount] = bit;
            edgesNs[bitCount] = startNs;
            edgesNs[bitCount + 1] = endNs;
            ++bitCount;
        }
    }
};

// The shortest and longest of every second level from `from`.
struct Range {
    std::int64_t minNs = 0;
    std::int64_t maxNs = 0;
    std::int64_t middleNs() const { return (minNs + maxNs) / 2; }
    bool oneKind() const { return maxNs * kPercent < kOneKindPercent * minNs; }
};

Range rangeOf(std::span<const capture::Level> levels, std::size_t from) {
    Range range{levels[from].lengthNs, levels[from].lengthNs};
    for (std::size_t i = from; i < levels.size(); i += 2) {
        range.minNs = std::min(range.minNs, levels[i].lengthNs);
        range.maxNs = std::max(range.maxNs, levels[i].lengthNs);
    }
    return range;
}

// The mean of every second level from `from` no longer than limitNs.
std::int64_t meanUpTo(std::span<const capture::Level> levels, std::size_t from,
                      std::int64_t limitNs) {
    std::int64_t sumNs = 0;
    std::int64_t count = 0;
    for (std::size_t i = from; i < levels.size(); i += 2) {
        if (levels[i].lengthNs <= limitNs) {
            sumNs += levels[i].lengthNs;
            ++count;
        }
    }
    return count == 0 ? 0 : sumNs / count;
}

// From a burst to the last burst before the quiet line (or a burst too short to be one).
std::span<const capture::Level> frameLevels(std::span<const capture::Level> levels,
                                            std::size_t first) {
    std::size_t end = first;  // one past the last burst taken
    std::int16_t expected = portlines::kBurstLevel;
    for (std::size_t i = first; i < levels.size() && i - first < kMaxLevels; ++i) {
        const capture::Level& level = levels[i];
        if (level.level != expected) {
            break;
        }
        if (level.level == portlines::kBurstLevel) {
            if (level.lengthNs < kShortestBurstNs) {
                break;
            }
            end = i + 1;
            expected = portlines::kIdleLevel;
        } else {
            if (level.lengthNs >= kEndGapNs) {
                break;
            }
            expected = portlines::kBurstLevel;
        }
    }
    return levels.subspan(first, end - first);
}

bool hasLeader(std::span<const capture::Level> levels) {
    if (levels.size() < 5) {
        return false;
    }
    const Range bursts = rangeOf(levels, 2);
    const Range spaces = rangeOf(levels.first(levels.size() - 1), 3);
    return levels[0].lengthNs * kPercent > kLeaderPercent * bursts.maxNs ||
           levels[1].lengthNs * kPercent > kLeaderPercent * spaces.maxNs;
}

void readPulseDistance(Signal& signal, std::span<const capture::Level> data, Range spaces) {
    const bool twoKinds = !spaces.oneKind();
    const std::int64_t burstNs = meanUpTo(data, 0, rangeOf(data, 0).maxNs);
    for (std::size_t i = 1; i < data.size(); i += 2) {
        const bool one = twoKinds ? data[i].lengthNs > spaces.middleNs()
                                  : data[i].lengthNs * kPercent > kAllOnesSpacePercent * burstNs;
        signal.addBit(one ? 1 : 0, data[i - 1].startNs, endOf(data[i]));
    }
    const std::int64_t shortSpaceNs =
        twoKinds ? meanUpTo(data, 1, spaces.middleNs()) : meanUpTo(data, 1, spaces.maxNs);
    signal.unitNs = (burstNs + shortSpaceNs) / 2;
}

void readPulseWidth(Signal& signal, std::span<const capture::Level> data, Range bursts) {
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const bool one = data[i].lengthNs > bursts.middleNs();
        const std::int64_t endNs = i + 1 < data.size() ? endOf(data[i + 1]) : endOf(data[i]);
        signal.addBit(one ? 1 : 0, data[i].startNs, endNs);
    }
    const std::int64_t spaceNs = data.size() > 1 ? meanUpTo(data, 1, rangeOf(data, 1).maxNs) : 0;
    signal.unitNs = (meanUpTo(data, 0, bursts.middleNs()) + spaceNs) / 2;
}

// Half-bits paired from `offset` (1: a quiet half taken before the first); true when every
// pair is a Manchester bit.
bool pairsAreBits(const HalfBits& halves, std::size_t offset) {
    const auto levelAt = [&](std::size_t i) {
        return i < offset || i - offset >= halves.count ? portlines::kIdleLevel
                                                        : halves.level[i - offset];
    };
    const std::size_t total = halves.count + offset;
    for (std::size_t i = 0; i < total; i += 2) {
        if (levelAt(i) == levelAt(i + 1)) {
            return false;
        }
    }
    return true;
}

bool readBiphase(Signal& signal, std::span<const capture::Level> data, Range bursts, Range spaces) {
    const std::int64_t halfNs = (bursts.minNs + spaces.minNs) / 2;
    const std::optional<HalfBits> halves =
        cutIntoHalves(data, 0, HalfBitTiming{halfNs, 0, 2}, HalfBits::kMaxHalves);
    if (!halves || halves->levelsUsed != data.size()) {
        return false;
    }
    std::size_t offset = 0;
    if (!pairsAreBits(*halves, 0)) {
        offset = 1;
        if (!pairsAreBits(*halves, 1)) {
            return false;
        }
    }
    signal.unitNs =
        (endOf(data.back()) - data.front().startNs) / static_cast<std::int64_t>(halves->count);
    const std::size_t total = halves->count + offset;
    for (std::size_t i = 0; i < total; i += 2) {
        const bool firstQuiet = i < offset || halves->level[i - offset] == portlines::kIdleLevel;
        // A first bit whose quiet half came before the first burst shows only its burst.
        const std::int64_t startNs = halves->startNs[i < offset ? 0 : i - offset];
        const std::size_t endHalf = std::min(i + 2 - offset, halves->count);
        const std::int64_t endNs = i + 2 - offset > halves->count
                                       ? halves->startNs[endHalf] + signal.unitNs
                                       : halves->startNs[endHalf];
        signal.addBit(firstQuiet ? 1 : 0, startNs, endNs);
    }
    return true;
}

std::string hexOf(const Signal& signal) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "0x";
    const std::size_t lead = signal.bitCount % kBitsPerHexDigit;
    unsigned digit = 0;
    for (std::size_t i = 0; i < signal.bitCount; ++i) {
        digit = (digit << 1) | signal.bits[i];
        const std::size_t done = i + 1;
        if (done >= lead && (done - lead) % kBitsPerHexDigit == 0) {
            hex += kDigits[digit];
            digit = 0;
        }
    }
    return hex;
}

// The whole bytes of a state frame, each byte's first bit sent its highest or its lowest.
std::vector<unsigned> bytesOf(const Signal& signal, bool firstHighest) {
    std::vector<unsigned> bytes;
    for (std::size_t at = 0; at + kBitsPerByte <= signal.bitCount; at += kBitsPerByte) {
        unsigned byte = 0;
        for (std::size_t i = 0; i < kBitsPerByte; ++i) {
            const unsigned bit = signal.bits[at + i];
            byte |= firstHighest ? bit << (kBitsPerByte - 1 - i) : bit << i;
        }
        bytes.push_back(byte);
    }
    return bytes;
}

std::string bytesText(const std::vector<unsigned>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const unsigned byte : bytes) {
        text += text.empty() ? "" : " ";
        text += kDigits[byte >> kBitsPerHexDigit];
        text += kDigits[byte & kLowNibble];
    }
    return text;
}

// Which check the last byte fits: the others' sum modulo 256, or their exclusive or.
std::string checkOf(const std::vector<unsigned>& bytes, const char* order) {
    unsigned sum = 0;
    unsigned folded = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        sum = (sum + bytes[i]) & kByteMask;
        folded ^= bytes[i];
    }
    std::string text;
    const auto add = [&](const char* what) {
        text += std::string(text.empty() ? "" : "; ") + "the last byte, first bit " + order +
                ", is the " + what + " of the others";
    };
    if (bytes.back() == sum) {
        add("sum");
    }
    if (bytes.back() == folded) {
        add("XOR");
    }
    return text;
}

std::string stateText(const Signal& signal) {
    const std::vector<unsigned> highest = bytesOf(signal, true);
    const std::vector<unsigned> lowest = bytesOf(signal, false);
    std::string text = "; bytes, first bit highest: " + bytesText(highest) +
                       "; first bit lowest: " + bytesText(lowest);
    const std::size_t rest = signal.bitCount % kBitsPerByte;
    if (rest != 0) {
        text += "; and " + std::to_string(rest) + (rest == 1 ? " bit" : " bits");
    }
    std::string checks = checkOf(highest, "highest");
    const std::string lowChecks = checkOf(lowest, "lowest");
    checks += checks.empty() || lowChecks.empty() ? lowChecks : "; " + lowChecks;
    return text + "; " + (checks.empty() ? "no byte sum or XOR check fits" : checks);
}

std::string microseconds(std::int64_t ns) {
    return std::to_string((ns + kNsPerUs / 2) / kNsPerUs) + " µs";
}

std::string leaderText(const Signal& signal) {
    if (signal.dataAt == 0) {
        return "no leader";
    }
    return "leader " + microseconds(signal.levels[0].lengthNs) + " burst, " +
           microseconds(signal.levels[1].lengthNs) + " space";
}

}  // namespace

std::optional<Read> readUnknown(std::span<const capture::Level> levels, std::size_t first) {
    if (first >= levels.size() || levels[first].level != portlines::kBurstLevel) {
        return std::nullopt;
    }
    Signal signal;
    signal.levels = frameLevels(levels, first);
    const std::size_t burstCount = (signal.levels.size() + 1) / 2;
    if (burstCount < kMinBursts) {
        return std::nullopt;
    }
    signal.dataAt = hasLeader(signal.levels) ? 2 : 0;
    const std::span<const capture::Level> data = signal.levels.subspan(signal.dataAt);
    const Range bursts = rangeOf(data, 0);
    const Range spaces = rangeOf(data.first(data.size() - 1), 1);

    std::string coding;
    bool pulseDistance = false;
    if (bursts.oneKind()) {
        coding = "pulse distance";
        pulseDistance = true;
        readPulseDistance(signal, data, spaces);
    } else if (spaces.oneKind()) {
        coding = "pulse width";
        readPulseWidth(signal, data, bursts);
    } else if (readBiphase(signal, data, bursts, spaces)) {
        coding = "bi-phase";
    }

    Frame frame;
    frame.protocol = "unknown";
    frame.startNs = signal.levels.front().startNs;
    frame.endNs = endOf(signal.levels.back());
    if (signal.dataAt != 0) {
        addField(frame, "leader", frame.startNs, signal.levels[2].startNs, 0);
    }
    if (coding.empty()) {
        frame.summary = "unknown coding, " + std::to_string(burstCount) + " bursts of " +
                        microseconds(bursts.minNs) + " to " + microseconds(bursts.maxNs) +
                        ", spaces of " + microseconds(spaces.minNs) + " to " +
                        microseconds(spaces.maxNs) + ", " + leaderText(signal);
        sortFields(frame);
        return Read{std::move(frame), signal.levels.size()};
    }
    std::uint32_t command = 0;
    for (std::size_t i = 0; i < signal.bitCount; ++i) {
        command = (command << 1) | signal.bits[i];
    }
    frame.command = command;
    // In the order sent, as the scope draws them: the first bit, the field, the other bits.
    frame.fields.reserve(frame.fields.size() + signal.bitCount + 1);
    for (std::size_t i = 0; i < signal.bitCount; ++i) {
        addBit(frame, signal.edgesNs[i], signal.edgesNs[i + 1], signal.bits[i]);
        if (i == 0) {
            addField(frame, "bits", data.front().startNs, frame.endNs, command);
        }
    }
    if (signal.bitCount == 0) {
        addField(frame, "bits", data.front().startNs, frame.endNs, 0);
    }
    frame.summary = coding + ", unit " + microseconds(signal.unitNs) + ", " +
                    std::to_string(signal.bitCount) + " bits " + hexOf(signal) + ", " +
                    leaderText(signal);
    if (pulseDistance && signal.bitCount >= kStateFrameBits) {
        frame.summary += stateText(signal);
    }
    sortFields(frame);
    return Read{std::move(frame), signal.levels.size()};
}

}  // namespace protocols::unknown
