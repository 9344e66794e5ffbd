// SPDX-License-Identifier: MIT
// The NEC reader: the leader, or the repeat code's; 32 bits; the copies checked.
#include "protocols/nec.h"

#include <cstdio>
#include <string>

#include "protocols/pulse_distance.h"

namespace protocols::nec {

namespace {

constexpr PulseDistanceCode kCode =
    pulseDistanceCode(kBitBurstNs, kZeroSpaceNs, kOneSpaceNs, kTolerance);
constexpr PulseDistanceFrame kFrame{kLeaderBurstNs, kLeaderSpaceNs, kCode, kBits, kMinGapNs};
constexpr std::uint32_t kByteMask = 0xFF;

std::string hexByte(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & kByteMask));
    return text;
}

// The repeat code: the leader's burst, a short space and a stop burst.
std::optional<Read> readRepeatCode(LevelCursor cursor, const capture::Level& leader) {
    Frame frame;
    frame.protocol = "NEC";
    frame.startNs = leader.startNs;
    frame.repeatCode = true;
    if (!readLeader(cursor, kLeaderBurstNs, kRepeatSpaceNs, kTolerance, frame) ||
        !readStopBurst(cursor, kCode, kMinGapNs, frame)) {
        return std::nullopt;
    }
    frame.fields.front().name = "repeat";
    sortFields(frame);
    return Read{std::move(frame), 3};
}

// Address, command and their copies: the standard or the extended form, the check.
void nameFields(const BitRun& bits, Frame& frame) {
    const std::uint32_t address = bits.field(0, kByteBits);
    const std::uint32_t addressCopy = bits.field(kByteBits, kByteBits);
    const std::uint32_t command = bits.field(2 * kByteBits, kByteBits);
    const std::uint32_t commandCopy = bits.field(3 * kByteBits, kByteBits);
    if ((address ^ addressCopy) == kByteMask) {
        frame.protocol = "NEC";
        frame.address = address;
        bits.addField(frame, "address", 0, kByteBits);
        bits.addField(frame, "address inverted", kByteBits, kByteBits);
    } else {
        frame.protocol = "NECext";
        frame.address = bits.field(0, 2 * kByteBits);
        bits.addField(frame, "address", 0, 2 * kByteBits);
    }
    frame.command = command;
    bits.addField(frame, "command", 2 * kByteBits, kByteBits);
    bits.addField(frame, "command inverted", 3 * kByteBits, kByteBits);
    frame.valid = (command ^ commandCopy) == kByteMask;
    if (!*frame.valid) {
        frame.errors.push_back(
            {bits.edgeNs(3 * kByteBits),
             "command inverted is " + hexByte(commandCopy) + ", not " + hexByte(~command)});
    }
}

}  // namespace

std::optional<Read> readNec(std::span<const capture::Level> levels, std::size_t first) {
    LevelCursor cursor(levels, first);
    const capture::Level* leader = cursor.peek();
    if (leader != nullptr && leader->level == portlines::kBurstLevel &&
        fits(leader->lengthNs, kLeaderBurstNs, kTolerance) && first + 1 < levels.size() &&
        fits(levels[first + 1].lengthNs, kRepeatSpaceNs, kTolerance)) {
        return readRepeatCode(cursor, *leader);
    }
    return readPulseDistanceFrame(levels, first, kFrame, "NEC", nameFields);
}

}  // namespace protocols::nec
