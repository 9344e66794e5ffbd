// SPDX-License-Identifier: MIT
// Cutting a bi-phase stretch of levels into half-bits, and a bi-phase frame read and written
// from its row.
#include "protocols/biphase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/reading.h"

namespace protocols {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

// The halves of a frame in units, quiet after the last one seen and, where the receiver
// missed a quiet first half, before the first.
class Units {
public:
    Units(const HalfBits& halves, std::size_t hidden) : halves_(halves), hidden_(hidden) {}

    std::int16_t at(std::size_t i) const {
        if (i < hidden_ || i - hidden_ >= halves_.count) {
            return kIdleLevel;
        }
        return halves_.level[i - hidden_];
    }
    std::size_t count() const { return halves_.count + hidden_; }
    // Where unit i starts: a hidden one where the first seen starts, one past the last seen
    // a unit's length on.
    std::int64_t startNs(std::size_t i) const {
        const std::size_t seen = i < hidden_ ? 0 : i - hidden_;
        if (seen <= halves_.count) {
            return halves_.startNs[seen];
        }
        const std::int64_t unitNs = halves_.startNs[1] - halves_.startNs[0];
        return halves_.startNs[halves_.count] +
               unitNs * static_cast<std::int64_t>(seen - halves_.count);
    }

private:
    const HalfBits& halves_;
    std::size_t hidden_;
};

// The units of each half of a field's bits, as the levels are cut into them.
std::size_t halfUnitsOf(const Protocol& row, const FieldDesc& field) {
    return field.longHalves ? static_cast<std::size_t>(
                                  std::max<std::int64_t>(std::llround(row.timing.longHalf), 1))
                            : 1;
}

std::size_t unitsOf(const Protocol& row, const Variant& variant) {
    std::size_t units = 0;
    for (const FieldDesc& field : variant.fields) {
        units += 2 * halfUnitsOf(row, field) * static_cast<std::size_t>(field.width);
    }
    return units;
}

// The bit over units at to at + 2 * halfUnits; nothing when its halves are not opposite.
std::optional<std::uint64_t> bitAt(const Protocol& row, const Units& units, std::size_t at,
                                   std::size_t halfUnits) {
    const std::int16_t firstHalf = units.at(at);
    const std::int16_t secondHalf = units.at(at + halfUnits);
    if (firstHalf == secondHalf) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < halfUnits; ++k) {
        if (units.at(at + k) != firstHalf || units.at(at + halfUnits + k) != secondHalf) {
            return std::nullopt;
        }
    }
    const bool burstFirst = firstHalf == kBurstLevel;
    return burstFirst == (row.phase == Phase::OneBurstFirst) ? 1u : 0u;
}

// The units of a quiet first half the receiver cannot show: a frame without a leader whose
// first bit, fixed, begins quiet.
std::size_t hiddenUnits(const Protocol& row, const Variant& variant) {
    if (row.timing.leader.burst > 0 || variant.fields.empty()) {
        return 0;
    }
    const FieldDesc& first = variant.fields.front();
    const std::uint32_t firstSent =
        row.bitOrder == BitOrder::HighestFirst ? 1u << (first.width - 1) : 1u;
    if (first.role != Role::Fixed || (first.mask & firstSent) == 0) {
        return 0;  // a first bit that may begin with a burst: none hidden
    }
    const bool one = (first.match & firstSent) != 0;
    const bool quietFirst = one == (row.phase == Phase::OneQuietFirst);
    return quietFirst ? halfUnitsOf(row, first) : 0;
}

// The bits of `variant` over the units, if every bit is one and the units end where its last
// bit does (its last half may be the quiet line's).
std::optional<BitRun> bitsOf(const Protocol& row, const Variant& variant, const Units& units) {
    BitRun bits;
    std::size_t at = 0;
    std::size_t lastHalf = 1;
    for (const FieldDesc& field : variant.fields) {
        const std::size_t halfUnits = halfUnitsOf(row, field);
        for (int i = 0; i < field.width; ++i) {
            const std::optional<std::uint64_t> bit = bitAt(row, units, at, halfUnits);
            if (!bit || !bits.add(*bit, units.startNs(at), units.startNs(at + 2 * halfUnits))) {
                return std::nullopt;
            }
            at += 2 * halfUnits;
            lastHalf = halfUnits;
        }
    }
    if (units.count() > at || units.count() + lastHalf < at) {
        return std::nullopt;
    }
    return bits;
}

struct Leader {
    std::int64_t unitNs;
    std::int64_t wideningNs;
};

std::optional<Leader> readLeader(const Protocol& row, std::span<const capture::Level> levels,
                                 std::size_t first, Frame& frame) {
    const Pulse& leader = row.timing.leader;
    LevelCursor cursor(levels, first);
    const capture::Level* burst = cursor.burst();
    const capture::Level* space = cursor.space();
    if (burst == nullptr || space == nullptr ||
        !fits(burst->lengthNs, unitsNs(row, leader.burst), row.tolerance)) {
        return std::nullopt;
    }
    Leader measured{unitsNs(row, 1), 0};
    if (row.unitFromLeader) {
        // A burst and a space of known units, widened and narrowed by the same amount.
        measured.unitNs = static_cast<std::int64_t>(
            static_cast<double>(burst->lengthNs + space->lengthNs) / (leader.burst + leader.space));
        measured.wideningNs =
            burst->lengthNs -
            static_cast<std::int64_t>(static_cast<double>(measured.unitNs) * leader.burst);
        if (!fits(measured.unitNs, unitsNs(row, 1), Tolerance{row.tolerance.percent, 0}) ||
            std::llabs(measured.wideningNs) > row.tolerance.wideningNs) {
            return std::nullopt;
        }
    } else if (!fits(space->lengthNs, unitsNs(row, leader.space), row.tolerance)) {
        return std::nullopt;
    }
    addField(frame, "leader", burst->startNs, endOf(*space), 0);
    return measured;
}

}  // namespace

std::optional<HalfBits> cutIntoHalves(std::span<const capture::Level> levels, std::size_t first,
                                      const HalfBitTiming& timing, std::size_t maxHalves) {
    if (timing.halfNs <= 0 || first >= levels.size() || levels[first].level != kBurstLevel) {
        return std::nullopt;
    }
    maxHalves = std::min(maxHalves, HalfBits::kMaxHalves);
    HalfBits halves;
    std::int16_t expected = kBurstLevel;
    for (std::size_t i = first; i < levels.size(); ++i) {
        const capture::Level& level = levels[i];
        if (level.level != expected) {
            return std::nullopt;
        }
        const bool burst = level.level == kBurstLevel;
        const std::int64_t unwidenedNs =
            burst ? level.lengthNs - timing.wideningNs : level.lengthNs + timing.wideningNs;
        const std::int64_t count = (unwidenedNs + timing.halfNs / 2) / timing.halfNs;
        if (!burst && count > timing.maxRun) {
            break;  // the quiet line after the frame
        }
        if (count < 1 || count > timing.maxRun ||
            halves.count + static_cast<std::size_t>(count) > maxHalves) {
            return std::nullopt;
        }
        for (std::int64_t k = 0; k < count; ++k) {
            halves.level[halves.count] = level.level;
            halves.startNs[halves.count] = level.startNs + level.lengthNs * k / count;
            ++halves.count;
        }
        if (burst) {
            halves.levelsUsed = i - first + 1;
            halves.startNs[halves.count] = level.startNs + level.lengthNs;
        }
        expected = burst ? kIdleLevel : kBurstLevel;
    }
    // Halves of a space after the last burst belong to the quiet line, not to the frame.
    while (halves.count > 0 && halves.level[halves.count - 1] != kBurstLevel) {
        --halves.count;
    }
    return halves;
}

int longestRunUnits(const Protocol& row) {
    std::size_t longest = 0;
    for (const Variant& variant : row.variants) {
        std::size_t before = 0;  // the half-length of the bit before
        for (const FieldDesc& field : variant.fields) {
            const std::size_t half = halfUnitsOf(row, field);
            if (field.width > 1) {
                longest = std::max(longest, 2 * half);
            }
            longest = std::max(longest, before + half);
            before = half;
        }
    }
    return static_cast<int>(longest);
}

std::optional<Read> readBiphaseFrame(const Protocol& row, std::span<const capture::Level> levels,
                                     std::size_t first) {
    if (first >= levels.size() || levels[first].level != kBurstLevel) {
        return std::nullopt;
    }
    Frame frame;
    frame.startNs = levels[first].startNs;
    std::size_t dataAt = first;
    Leader measured{unitsNs(row, 1), 0};
    if (row.timing.leader.burst > 0) {
        const std::optional<Leader> leader = readLeader(row, levels, first, frame);
        if (!leader) {
            return std::nullopt;
        }
        measured = *leader;
        dataAt = first + 2;
    }
    std::size_t mostUnits = 0;
    for (const Variant& variant : row.variants) {
        mostUnits = std::max(mostUnits, unitsOf(row, variant));
    }
    const std::optional<HalfBits> halves = cutIntoHalves(
        levels, dataAt, HalfBitTiming{measured.unitNs, measured.wideningNs, longestRunUnits(row)},
        mostUnits);
    if (!halves || halves->count == 0) {
        return std::nullopt;
    }
    for (const Variant& variant : row.variants) {
        const Units units(*halves, hiddenUnits(row, variant));
        const std::optional<BitRun> bits = bitsOf(row, variant, units);
        if (!bits || variantOf(row, bits->value, bits->count) != &variant) {
            continue;
        }
        nameFields(row, variant, *bits, frame);
        frame.endNs = bits->edgeNs(bits->count);
        sortFields(frame);
        return Read{std::move(frame), dataAt - first + halves->levelsUsed};
    }
    return std::nullopt;
}

void encodeBiphaseFrame(const Protocol& row, const Variant& variant, const Code& code,
                        FramePart /*part*/, LevelWriter& out) {
    const Timing& timing = row.timing;
    if (timing.leader.burst > 0) {
        out.burst(unitsNs(row, timing.leader.burst));
        out.space(unitsNs(row, timing.leader.space));
    }
    const std::uint64_t bits = frameBits(row, variant, code);
    int at = 0;
    for (const FieldDesc& field : variant.fields) {
        const std::int64_t halfNs = unitsNs(row, field.longHalves ? row.timing.longHalf : 1.0);
        for (int i = 0; i < field.width; ++i, ++at) {
            const bool one = ((bits >> at) & 1u) != 0;
            if (one == (row.phase == Phase::OneBurstFirst)) {
                out.burst(halfNs);
                out.space(halfNs);
            } else {
                out.space(halfNs);
                out.burst(halfNs);
            }
        }
    }
}

}  // namespace protocols
