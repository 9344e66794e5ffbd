// SPDX-License-Identifier: MIT
// The encoder of every row: a key as the levels a demodulating receiver gives, with the
// remote's clock off by a factor and the receiver's burst widening, one frame or a held key's
// frames at the row's repeat period; for the tests, the benchmarks, the scope, and sending.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/level.h"
#include "protocols/decoder.h"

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
    // The time so far in the remote's own lengths: bursts and spaces as they were asked for.
    std::int64_t nominalNowNs() const { return nominalNowNs_; }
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
    std::int64_t nominalNowNs_ = 0;
};

// The variant of the row called `name` ("Sony15"); nothing when the row has none.
const Variant* variantNamed(const Protocol& row, std::string_view name);

// One frame of the row carrying `code`, as the first frame of a press: in `variant`, or in
// the first of the row's variants that can hold the code. False when none can, or the row
// has no encoder; nothing is written then.
bool encodeFrame(const Protocol& row, const Code& code, LevelWriter& out,
                 const Variant* variant = nullptr);
// A held key: `frames` frames, the first whole and the rest in the row's repeat form, each
// the row's repeat period after the one before began (or its gap after it ended); the last
// one's end is where the writer stops. False as for encodeFrame.
bool encodePress(const Protocol& row, const Code& code, int frames, LevelWriter& out,
                 const Variant* variant = nullptr);

// The rows' encoders by protocol, for tests that build captures.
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
// RC-6 mode 0 without a customer; mode 6 (RC-6A) with one, of 16 bits when its top bit is
// set, of 8 otherwise (Microsoft's MCE customer 0x800F with the toggle in the address's top
// bit).
void appendRc6(LevelWriter& out, int toggle, std::optional<std::uint32_t> customer,
               std::uint32_t address, std::uint32_t command);

}  // namespace protocols
