// SPDX-License-Identifier: MIT
// The RC-6 reader: the leader sets the unit; the rest as units; start, mode, trailer, data.
#include "protocols/rc6.h"

#include <cstdlib>

#include "protocols/biphase.h"

namespace protocols::rc6 {

namespace {

// Where each part lies, in units from the start bit's first.
constexpr std::size_t kStartAt = 0;
constexpr std::size_t kUnitsPerBit = 2;
constexpr std::size_t unitsOf(int bits) {
    return kUnitsPerBit * static_cast<std::size_t>(bits);
}
constexpr std::size_t kModeAt = kStartAt + kUnitsPerBit;
constexpr std::size_t kTrailerAt = kModeAt + unitsOf(kModeBits);
constexpr std::size_t kDataAt = kTrailerAt + 2 * kUnitsPerBit;
constexpr std::size_t kMode0Units = kDataAt + unitsOf(kAddressBits + kCommandBits);
constexpr std::size_t kShortMode6Units =
    kDataAt + unitsOf(kShortCustomerBits + kAddressBits + kCommandBits);
constexpr std::size_t kLongMode6Units =
    kDataAt + unitsOf(kLongCustomerBits + kAddressBits + kCommandBits);
constexpr std::uint32_t kMceToggle = 1u << (kAddressBits - 1);

struct Leader {
    std::int64_t unitNs;
    std::int64_t wideningNs;
};

std::optional<Leader> readLeader(std::span<const capture::Level> levels, std::size_t first,
                                 Frame& frame) {
    LevelCursor cursor(levels, first);
    const capture::Level* burst = cursor.burst();
    if (burst == nullptr ||
        !fits(burst->lengthNs, kLeaderBurstNs, Tolerance{kUnitTolerancePercent, kMaxWideningNs})) {
        return std::nullopt;
    }
    const capture::Level* space = cursor.space();
    if (space == nullptr) {
        return std::nullopt;
    }
    constexpr std::int64_t kLeaderUnits = (kLeaderBurstNs + kLeaderSpaceNs) / kUnitNs;
    const std::int64_t unitNs = (burst->lengthNs + space->lengthNs) / kLeaderUnits;
    const std::int64_t wideningNs = burst->lengthNs - unitNs * (kLeaderBurstNs / kUnitNs);
    if (!fits(unitNs, kUnitNs, Tolerance{kUnitTolerancePercent, 0}) ||
        std::llabs(wideningNs) > kMaxWideningNs) {
        return std::nullopt;
    }
    addField(frame, "leader", burst->startNs, endOf(*space), 0);
    return Leader{unitNs, wideningNs};
}

// The frame's units, the last one padded with the quiet line when the last bit ends quiet.
class Units {
public:
    explicit Units(const HalfBits& halves) : halves_(halves) {}

    std::int16_t at(std::size_t i) const {
        return i < halves_.count ? halves_.level[i] : portlines::kIdleLevel;
    }
    std::int64_t startNs(std::size_t i) const {
        if (i <= halves_.count) {
            return halves_.startNs[i];
        }
        const std::int64_t unitNs = halves_.startNs[1] - halves_.startNs[0];
        return halves_.startNs[halves_.count] +
               unitNs * static_cast<std::int64_t>(i - halves_.count);
    }
    std::size_t count() const { return halves_.count; }

    // The bit over units at and at + width (width 1 or 2 per half): 1 for burst then quiet,
    // 0 for the other way round; nothing when its halves are not opposite.
    std::optional<std::uint32_t> bit(std::size_t at, std::size_t halfWidth) const {
        for (std::size_t k = 1; k < halfWidth; ++k) {
            if (this->at(at + k) != this->at(at) ||
                this->at(at + halfWidth + k) != this->at(at + halfWidth)) {
                return std::nullopt;
            }
        }
        if (this->at(at) == this->at(at + halfWidth)) {
            return std::nullopt;
        }
        return this->at(at) == portlines::kBurstLevel ? 1u : 0u;
    }

private:
    const HalfBits& halves_;
};

// Bits of two units each from unit `at`, most significant first, each on the first row.
std::optional<std::uint32_t> readNumber(const Units& units, std::size_t at, int bits,
                                        Frame& frame) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
        const std::size_t unit = at + unitsOf(i);
        const std::optional<std::uint32_t> bit = units.bit(unit, 1);
        if (!bit) {
            return std::nullopt;
        }
        addBit(frame, units.startNs(unit), units.startNs(unit + kUnitsPerBit), *bit);
        value = (value << 1) | *bit;
    }
    return value;
}

bool readField(const Units& units, std::size_t& at, int bits, const char* name,
               std::uint32_t& value, Frame& frame) {
    const std::optional<std::uint32_t> number = readNumber(units, at, bits, frame);
    if (!number) {
        return false;
    }
    value = *number;
    const std::size_t end = at + unitsOf(bits);
    addField(frame, name, units.startNs(at), units.startNs(end), value);
    at = end;
    return true;
}

}  // namespace

std::optional<Read> readRc6(std::span<const capture::Level> levels, std::size_t first) {
    if (first >= levels.size() || levels[first].level != portlines::kBurstLevel ||
        !fits(levels[first].lengthNs, kLeaderBurstNs,
              Tolerance{kUnitTolerancePercent, kMaxWideningNs})) {
        return std::nullopt;
    }
    Frame frame;
    frame.startNs = levels[first].startNs;
    const std::optional<Leader> leader = readLeader(levels, first, frame);
    if (!leader) {
        return std::nullopt;
    }
    const std::optional<HalfBits> halves = cutIntoHalves(
        levels, first + 2, HalfBitTiming{leader->unitNs, leader->wideningNs, kMaxRunUnits},
        kLongMode6Units);
    if (!halves || halves->count < kDataAt) {
        return std::nullopt;
    }
    const Units units(*halves);

    std::size_t at = kStartAt;
    std::uint32_t start = 0;
    std::uint32_t mode = 0;
    if (!readField(units, at, 1, "start", start, frame) || start != 1 ||
        !readField(units, at, kModeBits, "mode", mode, frame) ||
        (mode != kMode0 && mode != kMode6)) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> trailer = units.bit(kTrailerAt, 2);
    if (!trailer) {
        return std::nullopt;
    }
    addBit(frame, units.startNs(kTrailerAt), units.startNs(kDataAt), *trailer);
    addField(frame, "toggle", units.startNs(kTrailerAt), units.startNs(kDataAt), *trailer);
    frame.toggle = static_cast<int>(*trailer);

    at = kDataAt;
    std::size_t expectedUnits = kMode0Units;
    frame.protocol = "RC-6";
    if (mode == kMode6) {
        frame.protocol = "RC-6A";
        const bool longCustomer = units.at(kDataAt) == portlines::kBurstLevel;
        expectedUnits = longCustomer ? kLongMode6Units : kShortMode6Units;
        std::uint32_t customer = 0;
        if (!readField(units, at, longCustomer ? kLongCustomerBits : kShortCustomerBits, "customer",
                       customer, frame)) {
            return std::nullopt;
        }
        frame.extra = customer;
    }
    if (units.count() != expectedUnits && units.count() + 1 != expectedUnits) {
        return std::nullopt;
    }
    if (!readField(units, at, kAddressBits, "address", frame.address, frame) ||
        !readField(units, at, kCommandBits, "command", frame.command, frame)) {
        return std::nullopt;
    }
    if (frame.extra == kMceCustomer) {
        frame.toggle = (frame.address & kMceToggle) != 0 ? 1 : 0;
        frame.address &= ~kMceToggle;
    }
    frame.endNs = units.startNs(expectedUnits);
    sortFields(frame);
    return Read{std::move(frame), 2 + halves->levelsUsed};
}

}  // namespace protocols::rc6
