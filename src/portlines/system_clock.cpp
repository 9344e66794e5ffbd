// SPDX-License-Identifier: MIT
// The system clock's portable part: the two timers and the busy-wait delay on nowNs(); the
// clock itself and real-time scheduling are in one source file per platform.
#include "portlines/system_clock.h"

#include <cstdint>
#include <limits>

#include "portlines/port.h"

namespace portlines {

std::int32_t elapsedUnits(std::int64_t startNs, std::int64_t nowNs, std::int64_t unitNs) {
    if (nowNs <= startNs || unitNs <= 0) {
        return 0;
    }
    // The difference taken unsigned, so that it cannot overflow for any two times.
    const std::uint64_t elapsedNs =
        static_cast<std::uint64_t>(nowNs) - static_cast<std::uint64_t>(startNs);
    const std::uint64_t units = elapsedNs / static_cast<std::uint64_t>(unitNs);
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(units < kLargest ? units : kLargest);
}

SystemClock::SystemClock() : coarseStartNs_(nowNs()), fineStartNs_(coarseStartNs_) {}

SystemClock::~SystemClock() {
    // A clock that goes away leaves its thread as it found it.
    if (savedScheduling_) {
        REALTIME(kRealTimeOff);
    }
}

void SystemClock::TIMEINIT() {
    coarseStartNs_ = nowNs();
}

std::int32_t SystemClock::TIMEREAD() {
    return elapsedUnits(coarseStartNs_, nowNs(), kCoarseUnitNs);
}

void SystemClock::TIMEINITUS() {
    fineStartNs_ = nowNs();
}

std::int32_t SystemClock::TIMEREADUS() {
    return elapsedUnits(fineStartNs_, nowNs(), kMicrosecondNs);
}

void SystemClock::DELAYUS(std::int32_t us) {
    if (us <= 0) {
        return;
    }
    // Busy: a sleep would wake tens of microseconds to milliseconds late.
    const std::int64_t deadlineNs = nowNs() + static_cast<std::int64_t>(us) * kMicrosecondNs;
    while (nowNs() < deadlineNs) {
    }
}

}  // namespace portlines
