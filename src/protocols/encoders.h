// SPDX-License-Identifier: MIT
// Encoders of every protocol read here: a frame as the levels a demodulating receiver gives,
// with the remote's clock off by a factor and the receiver's burst widening, for the tests,
// the benchmarks and the scope.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/level.h"

namespace protocols {

struct EncoderTiming {
    double scale = 1.0;           // every protocol length multiplied by this (the remote's clock)
    std::int64_t wideningNs = 0;  // added to the end of every burst (negative: narrower)
};

// Levels from time 0 in nominal protocol lengths; equal neighbours join. The receiver's
// widening is applied by levels(); quiet line (idle) is not scaled.
class LevelWriter {
public:
    explicit LevelWriter(EncoderTiming timing = {}) : timing_(timing) {}

    void burst(std::int64_t nominalNs);
    void space(std::int64_t nominalNs);
    void idle(std::int64_t ns);
    // A burst of exactly this length, neither scaled nor widened (noise).
    void glitch(std::int64_t ns);

    std::int64_t nowNs() const { return nowNs_; }
    // The levels as the receiver shows them, each burst widened; none shorter than 1 ns.
    std::vector<capture::Level> levels() const;

private:
    struct Piece {
        std::int16_t level;
        std::int64_t lengthNs;
        bool widened;
    };
    void add(std::int16_t level, std::int64_t lengthNs, bool widened);

    EncoderTiming timing_;
    std::vector<Piece> pieces_;
    std::int64_t nowNs_ = 0;
};

// NEC: an address above 0xFF is sent as the extended form's 16 bits.
void appendNec(LevelWriter& out, std::uint32_t address, std::uint32_t command);
// Any 32 bits in NEC's frame, the first sent lowest (for copies that do not match).
void appendNecBits(LevelWriter& out, std::uint32_t bits);
void appendNecRepeat(LevelWriter& out);
void appendSamsung(LevelWriter& out, std::uint32_t address, std::uint32_t command);
// Sony in 12, 15 or 20 bits: the command, then the address (5 bits, or 8 in 15), then in 20
// bits the extended code.
void appendSony(LevelWriter& out, int bits, std::uint32_t command, std::uint32_t address,
                std::uint32_t extended = 0);
void appendJvc(LevelWriter& out, std::uint32_t address, std::uint32_t command, bool header);
// Kaseikyo with both parities right; or any 48 bits, the first sent lowest.
void appendKaseikyo(LevelWriter& out, std::uint32_t maker, std::uint32_t address,
                    std::uint32_t command);
void appendKaseikyoBits(LevelWriter& out, std::uint64_t bits);
// RC-5 and RC-5X: commands 0 to 127 (from 64 the second start bit is 0).
void appendRc5x(LevelWriter& out, int toggle, std::uint32_t address, std::uint32_t command);
// RC-6 mode 0 (no customer) or mode 6 (RC-6A, a customer of 16 bits when its top bit is
// set, of 8 otherwise); `mode` may be any of 0 to 7 for frames no reader should take.
void appendRc6(LevelWriter& out, std::uint32_t mode, int toggle,
               std::optional<std::uint32_t> customer, std::uint32_t address, std::uint32_t command);

}  // namespace protocols
