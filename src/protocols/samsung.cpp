// SPDX-License-Identifier: MIT
// The Samsung reader: the leader, 32 bits, the address's copy and the command's checked.
#include "protocols/samsung.h"

#include "protocols/pulse_distance.h"

namespace protocols::samsung {

namespace {

constexpr PulseDistanceFrame kFrame{
    kLeaderBurstNs, kLeaderSpaceNs,
    pulseDistanceCode(kBitBurstNs, kZeroSpaceNs, kOneSpaceNs, kTolerance), kBits, kMinGapNs};
constexpr std::uint32_t kByteMask = 0xFF;

void nameFields(const BitRun& bits, Frame& frame) {
    const std::uint32_t address = bits.field(0, kByteBits);
    const std::uint32_t addressCopy = bits.field(kByteBits, kByteBits);
    const std::uint32_t command = bits.field(2 * kByteBits, kByteBits);
    const std::uint32_t commandCopy = bits.field(3 * kByteBits, kByteBits);
    frame.address = address;
    frame.command = command;
    bits.addField(frame, "address", 0, kByteBits);
    bits.addField(frame, "address again", kByteBits, kByteBits);
    bits.addField(frame, "command", 2 * kByteBits, kByteBits);
    bits.addField(frame, "command inverted", 3 * kByteBits, kByteBits);
    const bool addressRight = address == addressCopy;
    const bool commandRight = (command ^ commandCopy) == kByteMask;
    frame.valid = addressRight && commandRight;
    if (!addressRight) {
        frame.errors.push_back({bits.edgeNs(kByteBits), "the address's copy differs"});
    }
    if (!commandRight) {
        frame.errors.push_back({bits.edgeNs(3 * kByteBits), "command inverted does not match"});
    }
}

}  // namespace

std::optional<Read> readSamsung(std::span<const capture::Level> levels, std::size_t first) {
    return readPulseDistanceFrame(levels, first, kFrame, "Samsung", nameFields);
}

}  // namespace protocols::samsung
