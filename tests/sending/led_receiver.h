// SPDX-License-Identifier: MIT
// A model of the sound-card transmitter's far end: two IR LEDs anti-parallel between the left
// and right outputs, lit while |L - R| (the card's output between its samples as its reconstruction
// filter makes it) exceeds their forward voltage, and a demodulating
// receiver that sees a burst while light comes in every carrier period, late by its delay and
// widened by its hold.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/level.h"

namespace tarvik_test {

struct LedReceiver {
    double forwardVolts = 1.2;  // in full-scale units: full scale is about 1 V at a line output
    std::uint32_t carrierHz = 38'000;
    std::int64_t delayNs = 100'000;    // from the light's start to the output's
    std::int64_t wideningNs = 60'000;  // the output's burst outlasts the light by this
};

// The receiver's output levels for interleaved stereo samples at `rate`.
std::vector<capture::Level> receive(const LedReceiver& model, std::span<const float> stereo,
                                    int rate);

}  // namespace tarvik_test
