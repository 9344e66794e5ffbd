// SPDX-License-Identifier: MIT
// The Kaseikyo reader: the leader, 48 bits, the maker code's parity and the frame's.
#include "protocols/kaseikyo.h"

#include "protocols/pulse_distance.h"

namespace protocols::kaseikyo {

namespace {

constexpr PulseDistanceFrame kFrame{
    kLeaderBurstNs, kLeaderSpaceNs,
    pulseDistanceCode(kBitBurstNs, kZeroSpaceNs, kOneSpaceNs, kTolerance), kBits, kMinGapNs};
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0xF;
constexpr unsigned kByteBits = 8;
constexpr unsigned kByteMask = 0xFF;

// Folds 16 bits to 8, then 8 to 4, which exclusive-ors all four nibbles. For 0x2002: 0x20 ^ 0x02 =
// 0x22, then 0x2 ^ 0x2 = 0.
constexpr unsigned makerParity(unsigned maker) {
    const unsigned folded = (maker ^ (maker >> kByteBits)) & kByteMask;
    return (folded ^ (folded >> kNibbleBits)) & kNibbleMask;
}

// Fields start at bits 0, 16, 20, 32 and 40. A parity mismatch does not reject the frame: it
// clears valid and adds an error mark, and the key-press search then lets a later protocol try the
// same burst.
void nameFields(const BitRun& bits, Frame& frame) {
    constexpr int kMakerParityAt = kMakerBits;
    constexpr int kAddressAt = kMakerParityAt + kMakerParityBits;
    constexpr int kCommandAt = kAddressAt + kAddressBits;
    constexpr int kParityAt = kCommandAt + kCommandBits;
    const unsigned maker = bits.field(0, kMakerBits);
    frame.extra = maker;
    frame.address = bits.field(kAddressAt, kAddressBits);
    frame.command = bits.field(kCommandAt, kCommandBits);
    bits.addField(frame, "maker", 0, kMakerBits);
    bits.addField(frame, "maker parity", kMakerParityAt, kMakerParityBits);
    bits.addField(frame, "address", kAddressAt, kAddressBits);
    bits.addField(frame, "command", kCommandAt, kCommandBits);
    bits.addField(frame, "parity", kParityAt, kParityBits);

    const bool makerRight = bits.field(kMakerParityAt, kMakerParityBits) == makerParity(maker);
    // Bytes 2 to 4 are bits 16 to 39, so this parity covers the maker's parity, the address and
    // the command, but not the maker code itself.
    const unsigned parity = bits.field(2 * kByteBits, kByteBits) ^
                            bits.field(3 * kByteBits, kByteBits) ^
                            bits.field(4 * kByteBits, kByteBits);
    const bool parityRight = bits.field(kParityAt, kParityBits) == parity;
    frame.valid = makerRight && parityRight;
    if (!makerRight) {
        frame.errors.push_back({bits.edgeNs(kMakerParityAt), "the maker code's parity is wrong"});
    }
    if (!parityRight) {
        frame.errors.push_back({bits.edgeNs(kParityAt), "the frame's parity is wrong"});
    }
}

}  // namespace

// Address bits above the low 12 are dropped. Maker 0x2002, address 0x123 and command 0x45 give 02
// 20 30 12 45 67.
std::array<std::uint8_t, kBytes> frameBytes(std::uint16_t maker, std::uint16_t address,
                                            std::uint8_t command) {
    std::array<std::uint8_t, kBytes> bytes{};
    bytes[0] = static_cast<std::uint8_t>(maker & kByteMask);
    bytes[1] = static_cast<std::uint8_t>(maker >> kByteBits);
    // The maker's parity is sent first, so it takes the low nibble; the address's low four bits
    // take the high one.
    bytes[2] =
        static_cast<std::uint8_t>(makerParity(maker) | ((address & kNibbleMask) << kNibbleBits));
    bytes[3] = static_cast<std::uint8_t>((address >> kNibbleBits) & kByteMask);
    bytes[4] = command;
    // Must come last, as it is computed from the three finished bytes: 0x30 ^ 0x12 ^ 0x45 = 0x67.
    bytes[5] = static_cast<std::uint8_t>(bytes[2] ^ bytes[3] ^ bytes[4]);
    return bytes;
}

std::optional<Read> readKaseikyo(std::span<const capture::Level> levels, std::size_t first) {
    return readPulseDistanceFrame(levels, first, kFrame, "Kaseikyo", nameFields);
}

}  // namespace protocols::kaseikyo
