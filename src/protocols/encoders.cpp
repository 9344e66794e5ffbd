// SPDX-License-Identifier: MIT
// The protocols' encoders, from the facts in each protocol's header.
#include "protocols/encoders.h"

#include <algorithm>
#include <cmath>

#include "portlines/levels.h"
#include "protocols/jvc.h"
#include "protocols/kaseikyo.h"
#include "protocols/nec.h"
#include "protocols/rc5x.h"
#include "protocols/rc6.h"
#include "protocols/samsung.h"
#include "protocols/sony.h"

namespace protocols {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::uint32_t kByteMask = 0xFF;

// Bits of a pulse-distance code, the first sent lowest, and the stop burst.
void appendPulseDistance(LevelWriter& out, std::uint64_t bits, int count, std::int64_t burstNs,
                         std::int64_t zeroSpaceNs, std::int64_t oneSpaceNs) {
    for (int i = 0; i < count; ++i) {
        out.burst(burstNs);
        out.space(((bits >> i) & 1) != 0 ? oneSpaceNs : zeroSpaceNs);
    }
    out.burst(burstNs);
}

// Manchester bits, most significant first: `firstHigh` is the level of a 1's first half.
void appendManchester(LevelWriter& out, std::uint32_t value, int count, std::int64_t halfNs,
                      bool oneStartsWithBurst) {
    for (int i = count - 1; i >= 0; --i) {
        const bool one = ((value >> i) & 1) != 0;
        if (one == oneStartsWithBurst) {
            out.burst(halfNs);
            out.space(halfNs);
        } else {
            out.space(halfNs);
            out.burst(halfNs);
        }
    }
}

}  // namespace

void LevelWriter::add(std::int16_t level, std::int64_t lengthNs, bool widened) {
    if (lengthNs <= 0) {
        return;
    }
    nowNs_ += lengthNs;
    if (!pieces_.empty() && pieces_.back().level == level) {
        pieces_.back().lengthNs += lengthNs;
        pieces_.back().widened = pieces_.back().widened || widened;
        return;
    }
    pieces_.push_back({level, lengthNs, widened});
}

void LevelWriter::burst(std::int64_t nominalNs) {
    add(kBurstLevel, std::llround(static_cast<double>(nominalNs) * timing_.scale), true);
}

void LevelWriter::space(std::int64_t nominalNs) {
    add(kIdleLevel, std::llround(static_cast<double>(nominalNs) * timing_.scale), false);
}

void LevelWriter::idle(std::int64_t ns) {
    add(kIdleLevel, ns, false);
}

void LevelWriter::glitch(std::int64_t ns) {
    add(kBurstLevel, ns, false);
}

std::vector<capture::Level> LevelWriter::levels() const {
    std::vector<capture::Level> levels;
    levels.reserve(pieces_.size());
    std::int64_t startNs = 0;
    std::int64_t carriedNs = 0;  // what the last burst's widening took from this space
    for (const Piece& piece : pieces_) {
        std::int64_t lengthNs = piece.lengthNs - carriedNs;
        carriedNs = 0;
        if (piece.level == kBurstLevel && piece.widened) {
            lengthNs += timing_.wideningNs;
            carriedNs = timing_.wideningNs;
        }
        lengthNs = std::max<std::int64_t>(lengthNs, 1);
        levels.push_back({piece.level, startNs, lengthNs});
        startNs += lengthNs;
    }
    return levels;
}

void appendNec(LevelWriter& out, std::uint32_t address, std::uint32_t command) {
    const std::uint32_t addressBits =
        address > kByteMask ? (address & 0xFFFF) : (address | ((~address & kByteMask) << 8));
    const std::uint32_t commandBits = (command & kByteMask) | ((~command & kByteMask) << 8);
    appendNecBits(out, addressBits | (commandBits << 16));
}

void appendNecBits(LevelWriter& out, std::uint32_t bits) {
    out.burst(nec::kLeaderBurstNs);
    out.space(nec::kLeaderSpaceNs);
    appendPulseDistance(out, bits, nec::kBits, nec::kBitBurstNs, nec::kZeroSpaceNs,
                        nec::kOneSpaceNs);
}

void appendNecRepeat(LevelWriter& out) {
    out.burst(nec::kLeaderBurstNs);
    out.space(nec::kRepeatSpaceNs);
    out.burst(nec::kStopBurstNs);
}

void appendSamsung(LevelWriter& out, std::uint32_t address, std::uint32_t command) {
    const std::uint32_t bits = (address & kByteMask) | ((address & kByteMask) << 8) |
                               ((command & kByteMask) << 16) | ((~command & kByteMask) << 24);
    out.burst(samsung::kLeaderBurstNs);
    out.space(samsung::kLeaderSpaceNs);
    appendPulseDistance(out, bits, samsung::kBits, samsung::kBitBurstNs, samsung::kZeroSpaceNs,
                        samsung::kOneSpaceNs);
}

void appendSony(LevelWriter& out, int bits, std::uint32_t command, std::uint32_t address,
                std::uint32_t extended) {
    const std::uint64_t value = std::uint64_t{command} |
                                (std::uint64_t{address} << sony::kCommandBits) |
                                (std::uint64_t{extended} << sony::kBits12);
    out.burst(sony::kHeaderBurstNs);
    for (int i = 0; i < bits; ++i) {
        out.space(sony::kSpaceNs);
        out.burst(((value >> i) & 1) != 0 ? sony::kOneBurstNs : sony::kZeroBurstNs);
    }
}

void appendJvc(LevelWriter& out, std::uint32_t address, std::uint32_t command, bool header) {
    if (header) {
        out.burst(jvc::kHeaderBurstNs);
        out.space(jvc::kHeaderSpaceNs);
    }
    const std::uint32_t bits = (address & kByteMask) | ((command & kByteMask) << jvc::kAddressBits);
    appendPulseDistance(out, bits, jvc::kBits, jvc::kBitBurstNs, jvc::kZeroSpaceNs,
                        jvc::kOneSpaceNs);
}

void appendKaseikyo(LevelWriter& out, std::uint32_t maker, std::uint32_t address,
                    std::uint32_t command) {
    const auto bytes =
        kaseikyo::frameBytes(static_cast<std::uint16_t>(maker), static_cast<std::uint16_t>(address),
                             static_cast<std::uint8_t>(command));
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bits |= std::uint64_t{bytes[i]} << (8 * i);
    }
    appendKaseikyoBits(out, bits);
}

void appendKaseikyoBits(LevelWriter& out, std::uint64_t bits) {
    out.burst(kaseikyo::kLeaderBurstNs);
    out.space(kaseikyo::kLeaderSpaceNs);
    appendPulseDistance(out, bits, kaseikyo::kBits, kaseikyo::kBitBurstNs, kaseikyo::kZeroSpaceNs,
                        kaseikyo::kOneSpaceNs);
}

void appendRc5x(LevelWriter& out, int toggle, std::uint32_t address, std::uint32_t command) {
    constexpr std::int64_t kHalfNs = rc5x::kHalfBitNs;
    const std::uint32_t secondStart = (command & rc5x::kCommandBit6) != 0 ? 0 : 1;
    // Start bit 1 without its first half, which the receiver never shows.
    out.burst(kHalfNs);
    const std::uint32_t rest =
        (secondStart << (rc5::kFrameBits - 2)) |
        (static_cast<std::uint32_t>(toggle & 1) << (rc5::kAddressBits + rc5::kCommandBits)) |
        ((address & 0x1F) << rc5::kCommandBits) | (command & 0x3F);
    appendManchester(out, rest, rc5::kFrameBits - 1, kHalfNs, false);
}

void appendRc6(LevelWriter& out, std::uint32_t mode, int toggle,
               std::optional<std::uint32_t> customer, std::uint32_t address,
               std::uint32_t command) {
    constexpr std::int64_t kUnitNs = rc6::kUnitNs;
    out.burst(rc6::kLeaderBurstNs);
    out.space(rc6::kLeaderSpaceNs);
    appendManchester(out, 1, 1, kUnitNs, true);
    appendManchester(out, mode, rc6::kModeBits, kUnitNs, true);
    appendManchester(out, static_cast<std::uint32_t>(toggle & 1), 1, 2 * kUnitNs, true);
    if (customer) {
        const bool longCustomer = (*customer & 0x8000) != 0;
        appendManchester(out, *customer,
                         longCustomer ? rc6::kLongCustomerBits : rc6::kShortCustomerBits, kUnitNs,
                         true);
    }
    appendManchester(out, address, rc6::kAddressBits, kUnitNs, true);
    appendManchester(out, command, rc6::kCommandBits, kUnitNs, true);
}

}  // namespace protocols
