// SPDX-License-Identifier: MIT
// The system clock's Windows side: time from the performance counter, real-time mode by the
// process priority class and the thread priority.
#include <windows.h>

#include <cstdint>

#include "portlines/system_clock.h"

namespace portlines {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

// Ticks per second of the performance counter; fixed at boot, and never 0 since Windows XP.
std::int64_t counterFrequency() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<std::int64_t>(value.QuadPart);
    }();
    return frequency;
}

}  // namespace

std::int64_t SystemClock::nowNs() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t frequency = counterFrequency();
    // Whole seconds and the rest apart: ticks * 1e9 would overflow after about 15 minutes
    // of uptime at a 10 MHz counter.
    const std::int64_t ticks = counter.QuadPart;
    const std::int64_t seconds = ticks / frequency;
    const std::int64_t rest = ticks % frequency;
    return seconds * kSecondNs + rest * kSecondNs / frequency;
}

// High priority class with a time-critical thread is priority 15, the top of the range that
// ordinary programs share: the timing loops run ahead of every ordinary thread, while the
// system's own real-time range (16 to 31, input, disk cache, drivers' worker threads) keeps
// running, so that a decode waiting five seconds for a key cannot freeze the machine. The
// real-time class would also need a privilege that ordinary users lack, and without it
// Windows hands out the high class anyway.
void SystemClock::REALTIME(std::int16_t on) {
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    if (on != 0) {
        if (!savedScheduling_) {
            const DWORD priorityClass = GetPriorityClass(process);
            const int threadPriority = GetThreadPriority(thread);
            if (priorityClass == 0 || threadPriority == THREAD_PRIORITY_ERROR_RETURN) {
                return;
            }
            savedPolicy_ = static_cast<long>(priorityClass);
            savedPriority_ = threadPriority;
            savedScheduling_ = true;
        }
        SetPriorityClass(process, HIGH_PRIORITY_CLASS);
        SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        return;
    }
    if (!savedScheduling_) {
        return;
    }
    SetPriorityClass(process, static_cast<DWORD>(savedPolicy_));
    SetThreadPriority(thread, static_cast<int>(savedPriority_));
    savedScheduling_ = false;
}

}  // namespace portlines
