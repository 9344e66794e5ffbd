// SPDX-License-Identifier: MIT
// The system clock on Windows: the performance counter, and real-time mode by the priority
// class and the thread priority.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "portlines/port.h"
#include "portlines/system_clock.h"
#include "support/clock.h"

namespace portlines {
namespace {

// The clock reads the performance counter, which the standard library's steady clock reads as
// well: both must give the same nanoseconds since the counter started, also once the counter
// has run long enough (about 15 minutes at 10 MHz) for its ticks times 10^9 to leave 64 bits.
TEST(SystemClockWin32, NowIsThePerformanceCounterInNanoseconds) {
    SystemClock clock;
    const auto steadyNs = tarvik_test::monotonicNs;
    const std::int64_t beforeNs = steadyNs();
    const std::int64_t nowNs = clock.nowNs();
    const std::int64_t afterNs = steadyNs();
    constexpr std::int64_t kRoundingNs = 1'000;  // one counts to the nearest tick, one down
    EXPECT_GE(nowNs, beforeNs - kRoundingNs);
    EXPECT_LE(nowNs, afterNs + kRoundingNs);
}

// Real-time mode. Every case runs in a thread of its own, so that the test runner's own thread
// is never changed, and puts the process's priority class back afterwards.
struct Priority {
    DWORD priorityClass = 0;
    int threadPriority = 0;
    bool operator==(const Priority&) const = default;
};

void PrintTo(const Priority& p, std::ostream* out) {
    *out << "class 0x" << std::hex << p.priorityClass << std::dec << ", thread "
         << p.threadPriority;
}

Priority currentPriority() {
    return {GetPriorityClass(GetCurrentProcess()), GetThreadPriority(GetCurrentThread())};
}

bool setPriority(const Priority& p) {
    return SetPriorityClass(GetCurrentProcess(), p.priorityClass) &&
           SetThreadPriority(GetCurrentThread(), p.threadPriority);
}

const Priority kRealTime{HIGH_PRIORITY_CLASS, THREAD_PRIORITY_TIME_CRITICAL};
const Priority kLowered{BELOW_NORMAL_PRIORITY_CLASS, THREAD_PRIORITY_LOWEST};

void inOwnThread(const std::function<void()>& body) {
    const DWORD processClass = GetPriorityClass(GetCurrentProcess());
    std::thread thread(body);
    thread.join();
    SetPriorityClass(GetCurrentProcess(), processClass);
}

TEST(SystemClockRealTimeTest, OnRaisesToTimeCriticalInTheHighClassAndOffRestores) {
    inOwnThread([] {
        const Priority original = currentPriority();
        ASSERT_NE(original, kRealTime);
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        EXPECT_EQ(currentPriority(), kRealTime);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentPriority(), original);
    });
}

TEST(SystemClockRealTimeTest, RepeatedOnKeepsTheFirstSavedPriority) {
    inOwnThread([] {
        ASSERT_TRUE(setPriority(kLowered));
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        clock.REALTIME(kRealTimeOn);
        EXPECT_EQ(currentPriority(), kRealTime);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentPriority(), kLowered);
        clock.REALTIME(kRealTimeOff);  // nothing saved any more: stays as it is
        EXPECT_EQ(currentPriority(), kLowered);
    });
}

TEST(SystemClockRealTimeTest, OnAfterOffSavesThePriorityAfresh) {
    inOwnThread([] {
        const Priority original = currentPriority();
        ASSERT_NE(original, kLowered);
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        clock.REALTIME(kRealTimeOff);
        ASSERT_TRUE(setPriority(kLowered));
        clock.REALTIME(kRealTimeOn);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentPriority(), kLowered);
    });
}

TEST(SystemClockRealTimeTest, OffWithoutOnChangesNothing) {
    inOwnThread([] {
        ASSERT_TRUE(setPriority(kLowered));
        SystemClock clock;
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentPriority(), kLowered);
    });
}

TEST(SystemClockRealTimeTest, ClockGoingAwayRestoresThePriority) {
    inOwnThread([] {
        ASSERT_TRUE(setPriority(kLowered));
        {
            SystemClock clock;
            clock.REALTIME(kRealTimeOn);
        }
        EXPECT_EQ(currentPriority(), kLowered);
    });
}

}  // namespace
}  // namespace portlines
