// SPDX-License-Identifier: MIT
// Numbers at random from a seed, the same on every platform, for tests that try many cases and
// name the one that fails by its seed.
#pragma once

#include <cstdint>

namespace tarvik_test {

// A 64-bit xorshift generator.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * kSpread + kOffset) {}

    // A number from 0 to range - 1.
    std::uint64_t below(std::uint64_t range) {
        state_ ^= state_ << kShiftA;
        state_ ^= state_ >> kShiftB;
        state_ ^= state_ << kShiftC;
        return state_ % range;
    }

private:
    // Seeds next to each other start far apart; no seed starts the generator at 0.
    static constexpr std::uint64_t kSpread = 0x9E37'79B9'7F4A'7C15ULL;
    static constexpr std::uint64_t kOffset = 0x2545'F491'4F6C'DD1DULL;
    static constexpr int kShiftA = 13;
    static constexpr int kShiftB = 7;
    static constexpr int kShiftC = 17;

    std::uint64_t state_;
};

}  // namespace tarvik_test
