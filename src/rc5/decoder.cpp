// SPDX-License-Identifier: MIT
// The RC-5 frame decoder: a plain sequence of port calls with fixed sample times. Errors
// are marked with -1 and decoding goes on; later steps write over the marks.
#include "rc5/decoder.h"

#include <cstdlib>

namespace rc5 {

namespace {

constexpr std::int32_t kFrameWaitUnits = 500;  // longest wait for a frame, coarse units

using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::int16_t kErrorMark = -1;

// Polls until the line reads 0 or the frame wait is over; a line already at 0 ends it at
// once.
void waitForFrame(portlines::Port& port) {
    std::int16_t level = 0;
    std::int32_t units = 0;
    do {
        level = port.DCD();
        units = port.TIMEREAD();
    } while (level == kIdleLevel && units < kFrameWaitUnits);
}

// Samples both start bits from the first burst on: burst, quiet, burst. All three samples
// are taken whatever the earlier ones show.
bool startPatternSeen(portlines::Port& port) {
    bool startOk = true;
    port.DELAYUS(kQuarterBitUs);
    if (port.DCD() == kIdleLevel) {
        startOk = false;  // second half of start bit 1: burst expected
    }
    port.DELAYUS(kDecoderHalfBitUs);
    if (port.DCD() == kBurstLevel) {
        startOk = false;  // first half of start bit 2: no burst expected
    }
    port.DELAYUS(kDecoderHalfBitUs);
    if (port.DCD() == kIdleLevel) {
        startOk = false;  // second half of start bit 2: burst expected
    }
    return startOk;
}

// Polls until the line leaves firstHalfLevel or the bit timer reaches the timeout.
void waitForMidBitChange(portlines::Port& port, std::int16_t firstHalfLevel) {
    std::int32_t us = 0;
    std::int16_t level = 0;
    do {
        us = port.TIMEREADUS();
        level = port.DCD();
    } while (us < kBitTimeoutUs && level == firstHalfLevel);
}

// Reads bitCount bits into field, most significant first. field is a member of result:
// a bit that marks an error sets it to -1 before the bit is added.
void readField(portlines::Port& port, FrameResult& result, std::int16_t& field, int bitCount) {
    field = 0;
    for (int i = 0; i < bitCount; ++i) {
        port.DELAYUS(kDecoderHalfBitUs);
        field = static_cast<std::int16_t>(field * 2);
        const std::int16_t bit = RC5Bit(port, result);
        field = static_cast<std::int16_t>(field + bit);
    }
}

std::string signedText(std::int16_t value) {
    const int number = value;
    return (number < 0 ? "-" : " ") + std::to_string(std::abs(number));
}

}  // namespace

void RC5(portlines::Port& port, FrameResult& result) {
    result.Ctr = 0;
    result.Adr = 0;
    result.Dat = 0;
    bool StartOk = false;

    port.REALTIME(portlines::kRealTimeOn);
    port.TIMEINIT();
    while (!StartOk) {
        waitForFrame(port);
        StartOk = startPatternSeen(port);
        if (port.TIMEREAD() > kFrameWaitUnits - 1) {
            StartOk = true;  // the wait for a frame is over: decode whatever the line shows
        }
    }

    port.DELAYUS(kDecoderHalfBitUs);  // to the middle of the control bit's first half
    result.Ctr = RC5Bit(port, result);
    readField(port, result, result.Adr, kAddressBits);
    readField(port, result, result.Dat, kCommandBits);
    port.REALTIME(portlines::kRealTimeOff);
}

std::int16_t RC5Bit(portlines::Port& port, FrameResult& result) {
    port.TIMEINITUS();
    if (port.DCD() == kBurstLevel) {
        // Burst in the first half: the bit is 0.
        waitForMidBitChange(port, kBurstLevel);
        if (port.TIMEREADUS() > kBitTimeoutUs - 1) {
            RC5Error(result);
        }
        port.DELAYUS(kQuarterBitUs);
        if (port.DCD() == kBurstLevel) {
            RC5Error(result);  // no burst expected in the second half
        }
        return 0;
    }
    // No burst in the first half: the bit is 1.
    waitForMidBitChange(port, kIdleLevel);
    if (port.TIMEREADUS() > kBitTimeoutUs - 1) {
        RC5Error(result);
    }
    port.DELAYUS(kQuarterBitUs);
    if (port.DCD() == kIdleLevel) {
        RC5Error(result);  // burst expected in the second half
    }
    return 1;
}

void RC5Error(FrameResult& result) {
    result.Ctr = kErrorMark;
    result.Adr = kErrorMark;
    result.Dat = kErrorMark;
}

std::string resultLine(const FrameResult& result) {
    return "Ctr = " + signedText(result.Ctr) + " Adr = " + signedText(result.Adr) +
           " DAT = " + signedText(result.Dat);
}

}  // namespace rc5
