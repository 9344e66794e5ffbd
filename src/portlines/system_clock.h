// The system clock behind the port library: a coarse timer in 10 ms units, a microsecond
// timer on the monotonic clock, busy-wait delays and real-time scheduling.
#pragma once

#include <cstdint>

#include "portlines/time_source.h"

namespace portlines {

// Whole units elapsed from startNs to nowNs: 0 before the start, and the largest 32-bit
// value instead of wrapping.
std::int32_t elapsedUnits(std::int64_t startNs, std::int64_t nowNs, std::int64_t unitNs);

class SystemClock final : public TimeSource {
public:
    static constexpr std::int64_t kCoarseUnitNs = 10'000'000;  // 500 units give five seconds
    static constexpr std::int64_t kMicrosecondNs = 1'000;

    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    void TIMEINIT();
    std::int32_t TIMEREAD();
    void TIMEINITUS();
    std::int32_t TIMEREADUS();
    // Busy-waits until us microseconds have passed; never returns early, never sleeps.
    void DELAYUS(std::int32_t us);
    // -1: the calling thread runs under real-time scheduling where the system permits it;
    // 0: the scheduling it had before.
    void REALTIME(std::int16_t on);

    std::int64_t nowNs() override;

private:
    std::int64_t coarseStartNs_;
    std::int64_t fineStartNs_;
    // The scheduling saved by the first REALTIME(-1), restored by REALTIME(0).
    bool savedScheduling_ = false;
    long savedPolicy_ = 0;
    long savedPriority_ = 0;
};

}  // namespace portlines
