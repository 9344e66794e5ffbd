// SPDX-License-Identifier: MIT
// The JVC reader: the header where there is one, 16 bits, the stop burst.
#include "protocols/jvc.h"

#include "protocols/pulse_distance.h"

namespace protocols::jvc {

namespace {

constexpr PulseDistanceCode kCode =
    pulseDistanceCode(kBitBurstNs, kZeroSpaceNs, kOneSpaceNs, kTolerance);

// A repeat without a header comes after another frame's stop burst and a repeat's gap.
bool followsAFrame(std::span<const capture::Level> levels, std::size_t first) {
    // Both lookbacks, to first - 1 and first - 2, need two earlier levels; without this check the
    // unsigned index would wrap.
    if (first < 2) {
        return false;
    }
    // The gap must lie between 8 and 50 ms, ends included, so a bit-length burst elsewhere is not
    // taken for a repeat's first bit.
    const capture::Level& gap = levels[first - 1];
    const capture::Level& stop = levels[first - 2];
    return gap.level == portlines::kIdleLevel && gap.lengthNs >= kMinRepeatGapNs &&
           gap.lengthNs <= kMaxRepeatGapNs && stop.level == portlines::kBurstLevel &&
           fits(stop.lengthNs, kStopBurstNs, kTolerance);
}

}  // namespace

std::optional<Read> readJvc(std::span<const capture::Level> levels, std::size_t first) {
    LevelCursor cursor(levels, first);
    const capture::Level* start = cursor.peek();
    if (start == nullptr || start->level != portlines::kBurstLevel) {
        return std::nullopt;
    }
    Frame frame;
    frame.protocol = "JVC";
    frame.startNs = start->startNs;
    // The first burst's length picks the form: near 8.4 ms it is a header, near 525 µs it may be
    // the first bit of a repeat.
    if (fits(start->lengthNs, kHeaderBurstNs, kTolerance)) {
        if (!readLeader(cursor, kHeaderBurstNs, kHeaderSpaceNs, kTolerance, frame)) {
            return std::nullopt;
        }
        frame.fields.back().name = "header";
    } else if (!fits(start->lengthNs, kBitBurstNs, kTolerance) || !followsAFrame(levels, first)) {
        return std::nullopt;
    }
    // In a repeat the cursor has only been peeked at, so the first burst is read here as bit 0's.
    const std::optional<BitRun> bits = readPulseDistanceBits(cursor, kCode, kBits, frame);
    if (!bits || !readStopBurst(cursor, kCode, kMinGapNs, frame)) {
        return std::nullopt;
    }
    // Bits 0 to 7 are the address and bits 8 to 15 the command.
    frame.address = bits->field(0, kAddressBits);
    frame.command = bits->field(kAddressBits, kCommandBits);
    bits->addField(frame, "address", 0, kAddressBits);
    bits->addField(frame, "command", kAddressBits, kCommandBits);
    sortFields(frame);
    // The levels used are counted from first, since the key-press search adds them to its own
    // position.
    return Read{std::move(frame), cursor.index() - first};
}

}  // namespace protocols::jvc
