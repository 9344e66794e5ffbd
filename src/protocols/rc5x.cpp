// SPDX-License-Identifier: MIT
// The RC-5X reader: the levels as half-bits, the half-bits as bits, the bits as fields.
#include "protocols/rc5x.h"

#include <array>

#include "protocols/biphase.h"

namespace protocols::rc5x {

namespace {

constexpr std::size_t kBits = kFrameBits;
constexpr std::size_t kHalves = kShownHalves;
constexpr std::size_t kToggleBit = rc5::kStartBits;
constexpr std::size_t kAddressBit = kToggleBit + rc5::kControlBits;
constexpr std::size_t kCommandBit = kAddressBit + rc5::kAddressBits;

struct Bits {
    std::array<std::uint32_t, kBits> value{};
    std::array<std::int64_t, kBits + 1> edgesNs{};
};

// Bit k after the first is halves 2k - 1 and 2k; the first is its second half alone. A bit
// whose halves are equal is no Manchester bit. The last half may be the quiet line's.
std::optional<Bits> bitsOf(const HalfBits& halves) {
    std::array<std::int16_t, kHalves> level{};
    for (std::size_t i = 0; i < kHalves; ++i) {
        level[i] = i < halves.count ? halves.level[i] : portlines::kIdleLevel;
    }
    Bits bits;
    bits.value[0] = 1;
    bits.edgesNs[0] = halves.startNs[0];
    for (std::size_t k = 1; k < kBits; ++k) {
        const std::int16_t firstHalf = level[2 * k - 1];
        if (firstHalf == level[2 * k]) {
            return std::nullopt;
        }
        bits.value[k] = firstHalf == portlines::kIdleLevel ? 1 : 0;
        bits.edgesNs[k] = halves.startNs[2 * k - 1];
    }
    const std::int64_t lastHalfNs = halves.startNs[1] - halves.startNs[0];
    bits.edgesNs[kBits] = halves.count == kHalves ? halves.startNs[kHalves]
                                                  : halves.startNs[halves.count] + lastHalfNs;
    return bits;
}

std::uint32_t number(const Bits& bits, std::size_t from, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = from; i < from + width; ++i) {
        value = (value << 1) | bits.value[i];
    }
    return value;
}

void addFields(const Bits& bits, Frame& frame) {
    for (std::size_t k = 0; k < kBits; ++k) {
        addBit(frame, bits.edgesNs[k], bits.edgesNs[k + 1], bits.value[k]);
    }
    const auto field = [&](const char* name, std::size_t from, std::size_t width) {
        addField(frame, name, bits.edgesNs[from], bits.edgesNs[from + width],
                 number(bits, from, width));
    };
    field("start", 0, 1);
    field("command bit 6 inverted", 1, 1);
    field("toggle", kToggleBit, rc5::kControlBits);
    field("address", kAddressBit, rc5::kAddressBits);
    field("command", kCommandBit, rc5::kCommandBits);
}

}  // namespace

std::optional<Read> readRc5x(std::span<const capture::Level> levels, std::size_t first) {
    // The first burst is two halves long only when start bit 2 is 0: a quick refusal of
    // everything else.
    if (first >= levels.size() || levels[first].level != portlines::kBurstLevel ||
        levels[first].lengthNs < 3 * kHalfBitNs / 2 ||
        levels[first].lengthNs >= 5 * kHalfBitNs / 2) {
        return std::nullopt;
    }
    const std::optional<HalfBits> halves =
        cutIntoHalves(levels, first, HalfBitTiming{kHalfBitNs, 0, kMaxRunHalves}, kHalves);
    if (!halves || halves->count + 1 < kHalves) {
        return std::nullopt;
    }
    const std::optional<Bits> bits = bitsOf(*halves);
    if (!bits || bits->value[1] != 0) {
        return std::nullopt;
    }
    Frame frame;
    frame.protocol = "RC-5X";
    frame.startNs = levels[first].startNs;
    frame.endNs = bits->edgesNs[kBits];
    frame.toggle = static_cast<int>(bits->value[kToggleBit]);
    frame.address = number(*bits, kAddressBit, rc5::kAddressBits);
    frame.command = kCommandBit6 | number(*bits, kCommandBit, rc5::kCommandBits);
    addFields(*bits, frame);
    sortFields(frame);
    return Read{std::move(frame), halves->levelsUsed};
}

}  // namespace protocols::rc5x
