// SPDX-License-Identifier: MIT
// Reading and writing a pulse-coded frame from its row.
#include "protocols/pulse_code.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/reading.h"

namespace protocols {

namespace {

// The lengths a frame is read at: the row's own unit with the tolerance around every length,
// or the unit and the widening measured on the leader.
struct Lengths {
    std::int64_t zeroBurstNs = 0;
    std::int64_t oneBurstNs = 0;
    std::int64_t zeroSpaceNs = 0;
    std::int64_t oneSpaceNs = 0;
    std::int64_t stopNs = 0;
    std::int64_t pauseBurstNs = 0;
    std::int64_t pauseSpaceNs = 0;
    Tolerance tolerance;
    bool measured = false;
    std::int64_t wideningNs = 0;
    std::int64_t slackNs = 0;  // measured: how far a level may be from its place
};

Lengths lengthsOf(const Protocol& row, double unitNs, bool measured, std::int64_t wideningNs) {
    const Timing& timing = row.timing;
    const auto ns = [unitNs](double units) { return std::llround(units * unitNs); };
    return Lengths{ns(timing.zero.burst),
                   ns(timing.one.burst),
                   ns(timing.zero.space),
                   ns(timing.one.space),
                   ns(timing.stop),
                   ns(timing.pause.burst),
                   ns(timing.pause.space),
                   row.tolerance,
                   measured,
                   wideningNs,
                   std::llround(unitNs * static_cast<double>(kMeasuredLevelSlackPercent) /
                                static_cast<double>(kPercent))};
}

bool lengthFits(const Lengths& lengths, const capture::Level& level, std::int64_t nominalNs) {
    if (!lengths.measured) {
        return fits(level.lengthNs, nominalNs, lengths.tolerance);
    }
    const std::int64_t unwidenedNs = level.level == portlines::kBurstLevel
                                         ? level.lengthNs - lengths.wideningNs
                                         : level.lengthNs + lengths.wideningNs;
    return std::llabs(unwidenedNs - nominalNs) <= lengths.slackNs;
}

// Which symbol a burst and the space after it are (1 tried first); the last bit's burst
// alone where there is no space. A bit of fixed unit is told by its burst and space
// together, which the receiver's widening leaves alone; its burst alone must still fit.
std::optional<std::uint64_t> symbolOf(const Lengths& lengths, const capture::Level& burst,
                                      const capture::Level* space) {
    for (const std::uint64_t bit : {std::uint64_t{1}, std::uint64_t{0}}) {
        const std::int64_t burstNs = bit != 0 ? lengths.oneBurstNs : lengths.zeroBurstNs;
        const std::int64_t spaceNs = bit != 0 ? lengths.oneSpaceNs : lengths.zeroSpaceNs;
        if (!lengthFits(lengths, burst, burstNs)) {
            continue;
        }
        if (space == nullptr) {
            return bit;
        }
        const bool spaceFits = lengths.measured ? lengthFits(lengths, *space, spaceNs)
                                                : periodFits(burst.lengthNs + space->lengthNs,
                                                             burstNs + spaceNs, lengths.tolerance);
        if (spaceFits) {
            return bit;
        }
    }
    return std::nullopt;
}

// The leader, and the lengths to read the bits at.
std::optional<Lengths> readLeader(const Protocol& row, LevelCursor& cursor, Frame& frame) {
    const Pulse& leader = row.timing.leader;
    const capture::Level* burst = cursor.burst();
    const capture::Level* space = cursor.space();
    if (burst == nullptr || space == nullptr) {
        return std::nullopt;
    }
    if (row.unitFromLeader) {
        // A burst and a space of known units, widened and narrowed by the same amount.
        const double unitNs =
            static_cast<double>(burst->lengthNs + space->lengthNs) / (leader.burst + leader.space);
        const std::int64_t wideningNs =
            burst->lengthNs - static_cast<std::int64_t>(unitNs * leader.burst);
        if (!fits(static_cast<std::int64_t>(unitNs), unitsNs(row, 1),
                  Tolerance{row.tolerance.percent, 0}) ||
            std::llabs(wideningNs) > row.tolerance.wideningNs) {
            return std::nullopt;
        }
        addField(frame, "leader", burst->startNs, endOf(*space), 0);
        return lengthsOf(row, unitNs, true, wideningNs);
    }
    if (!fits(burst->lengthNs, unitsNs(row, leader.burst), row.tolerance) ||
        !fits(space->lengthNs, unitsNs(row, leader.space), row.tolerance)) {
        return std::nullopt;
    }
    addField(frame, "leader", burst->startNs, endOf(*space), 0);
    return lengthsOf(row, row.timing.unitNs, false, 0);
}

// The pause a row sends inside its frame, where the bits read so far reach it: its burst
// and space each within the tolerance (read before the quiet line is looked for, since the
// pause's space may be as long as the gap after a frame).
bool readPause(const Protocol& row, const Lengths& lengths, LevelCursor& cursor, int bitsRead,
               Frame& frame) {
    const Timing& timing = row.timing;
    if (timing.pause.burst <= 0 || bitsRead != timing.pauseAfterBits) {
        return true;
    }
    const capture::Level* burst = cursor.burst();
    const capture::Level* space = cursor.space();
    if (burst == nullptr || space == nullptr ||
        !lengthFits(lengths, *burst, lengths.pauseBurstNs) ||
        !lengthFits(lengths, *space, lengths.pauseSpaceNs)) {
        return false;
    }
    addField(frame, "pause", burst->startNs, endOf(*space), 0);
    return true;
}

// The quiet line after a frame's last burst: at least the row's gap, or the levels' end.
bool endsFrame(const Protocol& row, const capture::Level* next) {
    return next == nullptr || next->lengthNs >= row.minGapNs;
}

std::optional<Read> readRepeatCode(const Protocol& row, std::span<const capture::Level> levels,
                                   std::size_t first) {
    LevelCursor cursor(levels, first);
    const capture::Level* burst = cursor.burst();
    const capture::Level* space = cursor.space();
    const capture::Level* stop = cursor.burst();
    if (burst == nullptr || space == nullptr || stop == nullptr ||
        !fits(burst->lengthNs, unitsNs(row, row.timing.repeatCode.burst), row.tolerance) ||
        !fits(space->lengthNs, unitsNs(row, row.timing.repeatCode.space), row.tolerance) ||
        !fits(stop->lengthNs, unitsNs(row, row.timing.stop), row.tolerance) ||
        !endsFrame(row, cursor.peek())) {
        return std::nullopt;
    }
    Frame frame;
    frame.protocol = row.variants.front().name;
    frame.startNs = burst->startNs;
    frame.endNs = endOf(*stop);
    frame.repeatCode = true;
    addField(frame, "repeat", burst->startNs, endOf(*space), 0);
    addField(frame, "stop", stop->startNs, endOf(*stop), 0);
    return Read{std::move(frame), cursor.index() - first};
}

bool startsRepeatCode(const Protocol& row, std::span<const capture::Level> levels,
                      std::size_t first) {
    return row.repeat.form == RepeatForm::Code && first + 1 < levels.size() &&
           fits(levels[first].lengthNs, unitsNs(row, row.timing.repeatCode.burst), row.tolerance) &&
           fits(levels[first + 1].lengthNs, unitsNs(row, row.timing.repeatCode.space),
                row.tolerance);
}

// A frame without a leader starts after the quiet line (or at the levels' start), so that
// the last bits of a longer frame are not read as one of its own.
bool followsQuiet(const Protocol& row, std::span<const capture::Level> levels, std::size_t first) {
    return first == 0 || (levels[first - 1].level == portlines::kIdleLevel &&
                          levels[first - 1].lengthNs >= row.minGapNs);
}

// A headerless repeat comes after another frame's stop burst and a repeat's gap.
bool followsAFrame(const Protocol& row, std::span<const capture::Level> levels, std::size_t first) {
    if (row.repeat.form != RepeatForm::Headerless || first < 2) {
        return false;
    }
    const capture::Level& gap = levels[first - 1];
    const capture::Level& stop = levels[first - 2];
    return gap.level == portlines::kIdleLevel && gap.lengthNs >= row.minGapNs &&
           gap.lengthNs <= row.repeat.periodNs && stop.level == portlines::kBurstLevel &&
           fits(stop.lengthNs, unitsNs(row, row.timing.stop), row.tolerance);
}

void writeBits(const Protocol& row, std::uint64_t bits, int count, bool withLeader,
               LevelWriter& out) {
    const Timing& timing = row.timing;
    if (withLeader && timing.leader.burst > 0) {
        out.burst(unitsNs(row, timing.leader.burst));
        out.space(unitsNs(row, timing.leader.space));
    }
    for (int i = 0; i < count; ++i) {
        if (timing.pause.burst > 0 && i == timing.pauseAfterBits) {
            out.burst(unitsNs(row, timing.pause.burst));
            out.space(unitsNs(row, timing.pause.space));
        }
        const Pulse& pulse = ((bits >> i) & 1u) != 0 ? timing.one : timing.zero;
        out.burst(unitsNs(row, pulse.burst));
        // Without a stop burst the last bit's space is the quiet line after the frame.
        if (i + 1 < count || timing.stop > 0) {
            out.space(unitsNs(row, pulse.space));
        }
    }
    if (timing.stop > 0) {
        out.burst(unitsNs(row, timing.stop));
    }
}

}  // namespace

std::optional<Read> readPulseFrame(const Protocol& row, std::span<const capture::Level> levels,
                                   std::size_t first) {
    if (first >= levels.size() || levels[first].level != portlines::kBurstLevel) {
        return std::nullopt;
    }
    if (startsRepeatCode(row, levels, first)) {
        return readRepeatCode(row, levels, first);
    }
    const Timing& timing = row.timing;
    LevelCursor cursor(levels, first);
    Frame frame;
    frame.startNs = levels[first].startNs;
    Lengths lengths;
    if (timing.leader.burst > 0 &&
        fits(levels[first].lengthNs, unitsNs(row, timing.leader.burst), row.tolerance)) {
        const std::optional<Lengths> leader = readLeader(row, cursor, frame);
        if (!leader) {
            return std::nullopt;
        }
        lengths = *leader;
    } else if ((timing.leader.burst <= 0 && followsQuiet(row, levels, first)) ||
               followsAFrame(row, levels, first)) {
        lengths = lengthsOf(row, timing.unitNs, false, 0);
    } else {
        return std::nullopt;
    }
    BitRun bits;
    const capture::Level* stop = nullptr;
    for (;;) {
        if (!readPause(row, lengths, cursor, bits.count, frame)) {
            return std::nullopt;
        }
        const capture::Level* burst = cursor.burst();
        if (burst == nullptr) {
            return std::nullopt;
        }
        if (endsFrame(row, cursor.peek())) {
            if (timing.stop > 0) {
                if (!lengthFits(lengths, *burst, lengths.stopNs)) {
                    return std::nullopt;
                }
                stop = burst;
            } else {
                const std::optional<std::uint64_t> bit = symbolOf(lengths, *burst, nullptr);
                if (!bit || !bits.add(*bit, burst->startNs, endOf(*burst))) {
                    return std::nullopt;
                }
            }
            frame.endNs = endOf(*burst);
            break;
        }
        const capture::Level* space = cursor.space();
        const std::optional<std::uint64_t> bit =
            space != nullptr ? symbolOf(lengths, *burst, space) : std::nullopt;
        if (!bit || !bits.add(*bit, burst->startNs, endOf(*space))) {
            return std::nullopt;
        }
    }
    const Variant* variant = variantOf(row, bits.value, bits.count);
    if (variant == nullptr) {
        return std::nullopt;
    }
    nameFields(row, *variant, bits, frame);
    if (stop != nullptr) {
        addField(frame, "stop", stop->startNs, endOf(*stop), 0);
    }
    sortFields(frame);
    return Read{std::move(frame), cursor.index() - first};
}

void encodePulseFrame(const Protocol& row, const Variant& variant, const Code& code, FramePart part,
                      LevelWriter& out) {
    if (part == FramePart::Repeat && row.repeat.form == RepeatForm::Code) {
        out.burst(unitsNs(row, row.timing.repeatCode.burst));
        out.space(unitsNs(row, row.timing.repeatCode.space));
        out.burst(unitsNs(row, row.timing.stop));
        return;
    }
    const bool withLeader = part == FramePart::Whole || row.repeat.form != RepeatForm::Headerless;
    writeBits(row, frameBits(row, variant, code), bitCount(variant), withLeader, out);
}

void encodePulseBits(const Protocol& row, std::uint64_t bits, int count, LevelWriter& out) {
    writeBits(row, bits, count, true, out);
}

}  // namespace protocols
