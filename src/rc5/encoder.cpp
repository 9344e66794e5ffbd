// SPDX-License-Identifier: MIT
// The RC-5 encoder: a frame's 14 bits, Manchester coded, as the receiver's output levels.
#include "rc5/encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace rc5 {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::size_t kBits = kFrameBits;  // as an index
// The halves the receiver shows: all but the first half of start bit 1.
constexpr auto kShownHalves = static_cast<std::size_t>(kReceivedHalves);
constexpr double kNsPerUs = 1'000.0;

// Start bits, toggle bit, address, command; most significant first.
std::array<int, kBits> frameBits(const Frame& frame) {
    std::array<int, kBits> bits{};
    std::size_t next = 0;
    for (int i = 0; i < kStartBits; ++i) {
        bits[next++] = 1;  // start bits are always 1 here: no RC-5X
    }
    bits[next++] = frame.Ctr & 1;
    for (int bit = kAddressBits - 1; bit >= 0; --bit) {
        bits[next++] = (frame.Adr >> bit) & 1;
    }
    for (int bit = kCommandBits - 1; bit >= 0; --bit) {
        bits[next++] = (frame.Dat >> bit) & 1;
    }
    return bits;
}

// The level of each half the receiver shows, from the second half of start bit 1: a 1 is
// a quiet half then a burst, a 0 a burst then a quiet half.
std::array<std::int16_t, kShownHalves> halfLevels(const Frame& frame) {
    const std::array<int, kBits> bits = frameBits(frame);
    std::array<std::int16_t, static_cast<std::size_t>(kFrameHalves)> halves{};
    for (std::size_t i = 0; i < kBits; ++i) {
        halves[2 * i] = bits[i] == 1 ? kIdleLevel : kBurstLevel;
        halves[2 * i + 1] = bits[i] == 1 ? kBurstLevel : kIdleLevel;
    }
    std::array<std::int16_t, kShownHalves> shown{};
    std::copy(halves.begin() + 1, halves.end(), shown.begin());
    return shown;
}

// Uniform numbers from a 32-bit xorshift generator: the same sequence on every platform
// for the same seed.
class JitterSource {
public:
    explicit JitterSource(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}

    // A value in [-amplitude, +amplitude).
    double next(double amplitude) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const double unit = static_cast<double>(state_ >> 8) / 16'777'216.0;  // [0, 1)
        return (2.0 * unit - 1.0) * amplitude;
    }

private:
    std::uint32_t state_;
};

}  // namespace

void appendFrame(portlines::Timeline& line, const Frame& frame, const EncoderTiming& timing,
                 double tailIdleUs) {
    const std::array<std::int16_t, kShownHalves> halves = halfLevels(frame);
    JitterSource jitter(timing.seed);

    // Each run of equal halves ends at an edge; times in µs from the frame's first burst,
    // which stays where the timeline ends. A burst's end moves by the widening.
    double runStartUs = 0.0;
    for (std::size_t i = 1; i <= kShownHalves; ++i) {
        const std::int16_t level = halves[i - 1];
        const bool lastHalf = i == kShownHalves;
        if (!lastHalf && halves[i] == level) {
            continue;
        }
        double edgeUs = static_cast<double>(i) * timing.halfBitUs;
        if (lastHalf) {
            if (level == kIdleLevel) {
                // The quiet end of the frame runs on into the tail idle.
                edgeUs += tailIdleUs;
            } else {
                edgeUs += timing.burstWideningUs + jitter.next(timing.jitterUs);
            }
        } else {
            if (level == kBurstLevel) {
                edgeUs += timing.burstWideningUs;
            }
            edgeUs += jitter.next(timing.jitterUs);
        }
        edgeUs = std::max(edgeUs, runStartUs);
        // Whole nanoseconds between the edges, so that rounding does not add up.
        const double durationNs = std::round(edgeUs * kNsPerUs) - std::round(runStartUs * kNsPerUs);
        line.add(level, durationNs / kNsPerUs);
        runStartUs = edgeUs;
    }

    // A frame that ends in a burst: the tail idle follows the frame's nominal end, and the
    // widened last burst reaches into it.
    if (halves.back() == kBurstLevel) {
        const double frameEndUs = static_cast<double>(kShownHalves) * timing.halfBitUs;
        const double tailEndUs = std::max(frameEndUs + tailIdleUs, runStartUs);
        const double durationNs =
            std::round(tailEndUs * kNsPerUs) - std::round(runStartUs * kNsPerUs);
        line.add(kIdleLevel, durationNs / kNsPerUs);
    }
}

portlines::Timeline encodeFrame(const Frame& frame, const EncoderTiming& timing,
                                double leadingIdleUs) {
    portlines::Timeline line;
    line.add(kIdleLevel, leadingIdleUs);
    appendFrame(line, frame, timing);
    return line;
}

}  // namespace rc5
