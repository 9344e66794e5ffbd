// SPDX-License-Identifier: MIT
// The RC-5 encoder: turns a frame into the levels a demodulating receiver puts on DCD,
// with adjustable half-bit time, burst widening and jitter, for tests and the demo.
#pragma once

#include <cstdint>

#include "portlines/timeline.h"
#include "rc5/protocol.h"

namespace rc5 {

struct EncoderTiming {
    double halfBitUs = kNominalHalfBitUs;
    double burstWideningUs = 0.0;  // added to the end of every burst (negative: narrower)
    double jitterUs = 0.0;         // every edge moved by up to this much either way
    std::uint32_t seed = 1;        // for the jitter
};

// Appends one frame: from its first burst (the middle of start bit 1, where the receiver's
// output first falls) to the end of its last bit, followed by tailIdleUs of idle line.
void appendFrame(portlines::Timeline& line, const Frame& frame, const EncoderTiming& timing = {},
                 double tailIdleUs = 0.0);

// A timeline of leadingIdleUs of idle line, then the frame.
portlines::Timeline encodeFrame(const Frame& frame, const EncoderTiming& timing = {},
                                double leadingIdleUs = 0.0);

}  // namespace rc5
