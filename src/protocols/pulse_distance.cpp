// SPDX-License-Identifier: MIT
// Reading a pulse-distance code's bits, its stop burst, its leader and a whole frame.
#include "protocols/pulse_distance.h"

namespace protocols {

std::optional<BitRun> readPulseDistanceBits(LevelCursor& cursor, const PulseDistanceCode& code,
                                            int count, Frame& frame) {
    if (count < 0 || count > BitRun::kMaxBits) {
        return std::nullopt;
    }
    BitRun run;
    for (int i = 0; i < count; ++i) {
        const capture::Level* burst = cursor.burst();
        if (burst == nullptr || !fits(burst->lengthNs, code.burstNs, code.tolerance)) {
            return std::nullopt;
        }
        const capture::Level* space = cursor.space();
        if (space == nullptr) {
            return std::nullopt;
        }
        const std::int64_t periodNs = burst->lengthNs + space->lengthNs;
        std::uint64_t bit = 0;
        if (periodFits(periodNs, code.onePeriodNs, code.tolerance)) {
            bit = 1;
        } else if (!periodFits(periodNs, code.zeroPeriodNs, code.tolerance)) {
            return std::nullopt;
        }
        run.value |= bit << i;
        run.edgesNs[static_cast<std::size_t>(i)] = burst->startNs;
        addBit(frame, burst->startNs, endOf(*space), static_cast<std::uint32_t>(bit));
        run.edgesNs[static_cast<std::size_t>(i) + 1] = endOf(*space);
    }
    run.count = count;
    return run;
}

bool readStopBurst(LevelCursor& cursor, const PulseDistanceCode& code, std::int64_t minGapNs,
                   Frame& frame) {
    const capture::Level* burst = cursor.burst();
    if (burst == nullptr || !fits(burst->lengthNs, code.burstNs, code.tolerance)) {
        return false;
    }
    const capture::Level* gap = cursor.peek();
    if (gap != nullptr && gap->lengthNs < minGapNs) {
        return false;
    }
    addField(frame, "stop", burst->startNs, endOf(*burst), 0);
    frame.endNs = endOf(*burst);
    return true;
}

bool readLeader(LevelCursor& cursor, std::int64_t burstNs, std::int64_t spaceNs,
                Tolerance tolerance, Frame& frame) {
    const capture::Level* burst = cursor.burst();
    if (burst == nullptr || !fits(burst->lengthNs, burstNs, tolerance)) {
        return false;
    }
    const capture::Level* space = cursor.space();
    if (space == nullptr || !fits(space->lengthNs, spaceNs, tolerance)) {
        return false;
    }
    addField(frame, "leader", burst->startNs, endOf(*space), 0);
    return true;
}

std::optional<Read> readPulseDistanceFrame(std::span<const capture::Level> levels,
                                           std::size_t first, const PulseDistanceFrame& shape,
                                           std::string_view protocol, NameFields nameFields) {
    LevelCursor cursor(levels, first);
    const capture::Level* leader = cursor.peek();
    if (leader == nullptr) {
        return std::nullopt;
    }
    Frame frame;
    frame.protocol = protocol;
    frame.startNs = leader->startNs;
    if (!readLeader(cursor, shape.leaderBurstNs, shape.leaderSpaceNs, shape.code.tolerance,
                    frame)) {
        return std::nullopt;
    }
    const std::optional<BitRun> bits = readPulseDistanceBits(cursor, shape.code, shape.bits, frame);
    if (!bits || !readStopBurst(cursor, shape.code, shape.minGapNs, frame)) {
        return std::nullopt;
    }
    nameFields(*bits, frame);
    sortFields(frame);
    return Read{std::move(frame), cursor.index() - first};
}

}  // namespace protocols
