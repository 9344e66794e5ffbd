// SPDX-License-Identifier: MIT
// The facts of RC-5 in one place: the frame and its field widths, the protocol's timing,
// and the sample times this decoder works by.
#pragma once

#include <cstdint>

namespace rc5 {

// One frame: the control (toggle) bit, the address and the command. As the decoder leaves
// it, -1 in a field marks an error (and a field can go on from that mark to other negative
// values); as the encoder sends it, each field holds its bits.
struct Frame {
    std::int16_t Ctr = 0;  // 0 or 1
    std::int16_t Adr = 0;  // 0 to 31
    std::int16_t Dat = 0;  // 0 to 63

    // A frame sent and a frame decoded are the same when every field is.
    friend bool operator==(const Frame&, const Frame&) = default;
};

constexpr int kStartBits = 2;
constexpr int kControlBits = 1;
constexpr int kAddressBits = 5;
constexpr int kCommandBits = 6;
constexpr int kFrameBits = kStartBits + kControlBits + kAddressBits + kCommandBits;
// Every bit is two halves, Manchester coded. The receiver misses the first half of start
// bit 1 (no burst in it), so it shows one half less than the frame has.
constexpr int kFrameHalves = 2 * kFrameBits;
constexpr int kReceivedHalves = kFrameHalves - 1;

// The nearest whole number to a value of 0 or more, where a constant needs it.
constexpr std::int64_t nearestWhole(double value) {
    const auto whole = static_cast<std::int64_t>(value);
    return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The protocol's timing, all from one nominal half-bit: 32 cycles of the 36 kHz carrier.
constexpr double kNominalHalfBitUs = 888.889;
// A held key sends its frame again every 128 half-bits, to the whole microsecond.
constexpr int kRepeatHalves = 128;
constexpr std::int64_t kRepeatPeriodNs = nearestWhole(kRepeatHalves * kNominalHalfBitUs) * 1'000;

// The decoder's own sample times, whole microseconds as the port's delays take them: from
// one sample to the next half's, the nominal half-bit rounded down; from a found change to
// the sample after it, half of that.
constexpr std::int32_t kDecoderHalfBitUs = static_cast<std::int32_t>(kNominalHalfBitUs);
constexpr std::int32_t kQuarterBitUs = kDecoderHalfBitUs / 2;
constexpr std::int32_t kBitTimeoutUs = 800;  // longest wait for a bit's mid-bit change

}  // namespace rc5
