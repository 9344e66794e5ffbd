// SPDX-License-Identifier: MIT
// The port library as the program sees it: the serial port's lines, a coarse and a
// microsecond timer, microsecond delays and real-time mode, each routine by its own name.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/levels.h"

namespace portlines {

// What REALTIME takes: -1 switches real-time mode on, 0 switches it off.
inline constexpr std::int16_t kRealTimeOn = -1;
inline constexpr std::int16_t kRealTimeOff = 0;
// What OPENCOM gives when the port did not open (anything else: it did), and what this
// library's backends give when it opened.
inline constexpr std::int16_t kOpenFailed = 0;
inline constexpr std::int16_t kOpened = 1;

class Port {
public:
    virtual ~Port() = default;
    virtual std::int16_t OPENCOM(const std::string& portText) = 0;
    virtual void CLOSECOM() = 0;
    virtual void TXD(std::int16_t level) = 0;
    virtual void RTS(std::int16_t level) = 0;
    virtual void DTR(std::int16_t level) = 0;
    // kIdleLevel (1) while no burst arrives, kBurstLevel (0) during a burst.
    virtual std::int16_t DCD() = 0;
    virtual void TIMEINIT() = 0;
    virtual std::int32_t TIMEREAD() = 0;
    virtual void TIMEINITUS() = 0;
    virtual std::int32_t TIMEREADUS() = 0;
    virtual void DELAYUS(std::int32_t us) = 0;
    virtual void REALTIME(std::int16_t on) = 0;

    // Beyond the routines: why the line stopped working (its device went away), in the
    // system's words; empty while it works. DCD keeps its answers: 1 on such a line.
    virtual std::string lineFailure() const { return {}; }
};

}  // namespace portlines
