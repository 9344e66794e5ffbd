// SPDX-License-Identifier: MIT
// The Sony reader: the header sets the unit and the widening; the bits until the gap.
#include "protocols/sony.h"

#include <cstdlib>

namespace protocols::sony {

namespace {

// The unit and the widening as the header shows them.
struct Measure {
    std::int64_t unitNs;
    std::int64_t wideningNs;

    // How many units a burst (or a space) stands for, if it is close to a whole number.
    std::optional<std::int64_t> units(const capture::Level& level) const {
        const std::int64_t unwidenedNs = level.level == portlines::kBurstLevel
                                             ? level.lengthNs - wideningNs
                                             : level.lengthNs + wideningNs;
        const std::int64_t count = (unwidenedNs + unitNs / 2) / unitNs;
        if (count < 1 ||
            std::llabs(unwidenedNs - count * unitNs) > unitNs * kLevelTolerancePercent / kPercent) {
            return std::nullopt;
        }
        return count;
    }
};

std::optional<Measure> readHeader(LevelCursor& cursor, Frame& frame) {
    const capture::Level* burst = cursor.burst();
    const capture::Level* space = cursor.space();
    if (burst == nullptr || space == nullptr) {
        return std::nullopt;
    }
    constexpr std::int64_t kHeaderUnits = (kHeaderBurstNs + kHeaderSpaceNs) / kUnitNs;
    const std::int64_t unitNs = (burst->lengthNs + space->lengthNs) / kHeaderUnits;
    const std::int64_t wideningNs = burst->lengthNs - unitNs * (kHeaderBurstNs / kUnitNs);
    if (!fits(unitNs, kUnitNs, Tolerance{kUnitTolerancePercent, 0}) ||
        std::llabs(wideningNs) > kMaxWideningNs) {
        return std::nullopt;
    }
    addField(frame, "header", burst->startNs, endOf(*space), 0);
    return Measure{unitNs, wideningNs};
}

// Bits until the quiet line after a burst: each burst 1 or 2 units, each space between 1.
std::optional<BitRun> readBits(LevelCursor& cursor, const Measure& measure, Frame& frame) {
    constexpr std::int64_t kOneUnits = kOneBurstNs / kUnitNs;
    constexpr std::int64_t kZeroUnits = kZeroBurstNs / kUnitNs;
    constexpr std::int64_t kSpaceUnits = kSpaceNs / kUnitNs;
    BitRun run;
    while (run.count < kBits20) {
        const capture::Level* burst = cursor.burst();
        const std::optional<std::int64_t> units =
            burst != nullptr ? measure.units(*burst) : std::nullopt;
        if (!units || (*units != kOneUnits && *units != kZeroUnits)) {
            return std::nullopt;
        }
        const std::uint64_t bit = *units == kOneUnits ? 1 : 0;
        const auto at = static_cast<std::size_t>(run.count);
        run.value |= bit << run.count;
        run.edgesNs[at] = burst->startNs;
        run.edgesNs[at + 1] = endOf(*burst);
        addBit(frame, burst->startNs, endOf(*burst), static_cast<std::uint32_t>(bit));
        ++run.count;
        const capture::Level* space = cursor.peek();
        if (space == nullptr || space->lengthNs >= kMinGapNs) {
            return run;
        }
        const std::optional<std::int64_t> spaceUnits =
            cursor.space() != nullptr ? measure.units(*space) : std::nullopt;
        if (spaceUnits != kSpaceUnits) {
            return std::nullopt;
        }
    }
    return std::nullopt;  // more bits than the longest form has
}

void nameFields(const BitRun& bits, Frame& frame) {
    frame.command = bits.field(0, kCommandBits);
    bits.addField(frame, "command", 0, kCommandBits);
    if (bits.count == kBits15) {
        frame.protocol = "Sony15";
        frame.address = bits.field(kCommandBits, kLongAddressBits);
        bits.addField(frame, "address", kCommandBits, kLongAddressBits);
        return;
    }
    frame.protocol = bits.count == kBits12 ? "Sony12" : "Sony20";
    frame.address = bits.field(kCommandBits, kShortAddressBits);
    bits.addField(frame, "address", kCommandBits, kShortAddressBits);
    if (bits.count == kBits20) {
        frame.extra = bits.field(kBits12, kExtendedBits);
        bits.addField(frame, "extended", kBits12, kExtendedBits);
    }
}

}  // namespace

std::optional<Read> readSony(std::span<const capture::Level> levels, std::size_t first) {
    LevelCursor cursor(levels, first);
    const capture::Level* header = cursor.peek();
    if (header == nullptr || header->level != portlines::kBurstLevel ||
        !fits(header->lengthNs, kHeaderBurstNs, Tolerance{kUnitTolerancePercent, kMaxWideningNs})) {
        return std::nullopt;
    }
    Frame frame;
    frame.startNs = header->startNs;
    const std::optional<Measure> measure = readHeader(cursor, frame);
    if (!measure) {
        return std::nullopt;
    }
    const std::optional<BitRun> bits = readBits(cursor, *measure, frame);
    if (!bits || (bits->count != kBits12 && bits->count != kBits15 && bits->count != kBits20)) {
        return std::nullopt;
    }
    nameFields(*bits, frame);
    frame.endNs = bits->edgesNs[static_cast<std::size_t>(bits->count)];
    sortFields(frame);
    return Read{std::move(frame), cursor.index() - first};
}

}  // namespace protocols::sony
