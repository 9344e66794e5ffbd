// SPDX-License-Identifier: MIT
// The system clock behind the port library: a coarse timer in 10 ms units, a microsecond
// timer on the monotonic clock, busy-wait delays and real-time scheduling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "portlines/time_source.h"

namespace portlines {

// What REALTIME(-1) does to the calling thread on Linux (Windows always raises its priority
// class). The default, SCHED_FIFO at the lowest priority with a break before the kernel's
// real-time throttling, lost the fewest frames in bench/timing_harness (see docs/timing.md);
// the other modes are there to compare against it.
enum class RealTimePolicy {
    Unchanged,    // the thread keeps its scheduling
    Fifo,         // SCHED_FIFO at the mode's priority
    RoundRobin,   // SCHED_RR at the mode's priority
    NiceHighest,  // ordinary scheduling at nice -20: no real-time class, no throttling
};

struct RealTimeMode {
    RealTimePolicy policy = RealTimePolicy::Fifo;
    int priority = 1;             // for Fifo and RoundRobin: 1 (lowest) to 99
    bool pinToProcessor = false;  // keep the thread on the processor it is running on
    bool lockMemory = false;      // lock every page, so that no page fault stalls a loop
    // For Fifo and RoundRobin where the kernel throttles real-time threads (by default after
    // 950 ms of every second, for the rest of that second): leave the real-time class for a
    // break at nice -20 a little before, and come back after it.
    bool breakBeforeThrottling = true;
};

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
    // 0: the scheduling it had before (and its processors and memory locking, where the
    // mode changed them). Repeated -1 keep what the first one saved.
    void REALTIME(std::int16_t on);

    // Takes effect at the next REALTIME(-1); REALTIME(0) restores whatever was saved.
    void setRealTimeMode(const RealTimeMode& mode) { mode_ = mode; }
    const RealTimeMode& realTimeMode() const { return mode_; }

    std::int64_t nowNs() override;

private:
    // The steps of REALTIME on Linux: each change it makes, and the restoring of what it
    // saved before making it.
    void realTimeOn();
    void realTimeOff();
    bool saveScheduling();
    void restoreScheduling();
    void switchScheduling(bool realTimeClass, bool withBreaks);
    void saveNice();
    void restoreNice();
    void pinToProcessor();
    void restoreAffinity();
    void lockMemory();
    void unlockMemory();

    std::int64_t coarseStartNs_;
    std::int64_t fineStartNs_;
    // The scheduling saved by the first REALTIME(-1), restored by REALTIME(0).
    bool savedScheduling_ = false;
    long savedPolicy_ = 0;
    long savedPriority_ = 0;

    // What the mode changed beyond the policy, saved by the first REALTIME(-1) that changed
    // it (Linux only).
    static constexpr std::size_t kAffinityWords = 16;  // 1024 processors, as cpu_set_t
    RealTimeMode mode_;
    bool changedNice_ = false;
    int savedNice_ = 0;
    bool changedAffinity_ = false;
    std::array<std::uint64_t, kAffinityWords> savedAffinity_{};
    bool lockedMemory_ = false;
    bool breaksStarted_ = false;
};

}  // namespace portlines
