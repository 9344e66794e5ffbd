// The system clock's POSIX side: time from the monotonic clock, real-time mode by the
// calling thread's scheduling policy.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdint>

#include "portlines/system_clock.h"

namespace portlines {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

// The lowest real-time priority: ahead of every ordinary process, behind the kernel's own
// real-time threads (interrupt threads, watchdogs), so that a decode waiting five seconds
// for a key cannot starve the system.
constexpr int kRealTimePriority = 1;

}  // namespace

// clock_gettime on the monotonic clock is answered in user space (vDSO) on Linux.
std::int64_t SystemClock::nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kSecondNs + now.tv_nsec;
}

void SystemClock::REALTIME(std::int16_t on) {
    const pthread_t self = pthread_self();
    if (on != 0) {
        if (!savedScheduling_) {
            int policy = 0;
            sched_param param{};
            if (pthread_getschedparam(self, &policy, &param) != 0) {
                return;
            }
            savedPolicy_ = policy;
            savedPriority_ = param.sched_priority;
            savedScheduling_ = true;
        }
        // Without CAP_SYS_NICE or an rtprio limit this fails, and the thread keeps its
        // ordinary scheduling.
        sched_param realTime{};
        realTime.sched_priority = kRealTimePriority;
        pthread_setschedparam(self, SCHED_FIFO, &realTime);
        return;
    }
    if (!savedScheduling_) {
        return;
    }
    sched_param saved{};
    saved.sched_priority = static_cast<int>(savedPriority_);
    pthread_setschedparam(self, static_cast<int>(savedPolicy_), &saved);
    savedScheduling_ = false;
}

}  // namespace portlines
