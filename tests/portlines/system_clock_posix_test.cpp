// SPDX-License-Identifier: MIT
// Real-time mode on POSIX: the calling thread's scheduling switched to SCHED_FIFO where
// permitted and restored exactly. Every case runs in a thread of its own, so that the test
// runner's own thread is never changed.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "portlines/system_clock.h"

namespace portlines {
namespace {

struct Scheduling {
    int policy = 0;
    int priority = 0;
    bool operator==(const Scheduling&) const = default;
};

Scheduling currentScheduling() {
    Scheduling scheduling;
    sched_param param{};
    EXPECT_EQ(pthread_getschedparam(pthread_self(), &scheduling.policy, &param), 0);
    scheduling.priority = param.sched_priority;
    return scheduling;
}

bool setScheduling(const Scheduling& scheduling) {
    sched_param param{};
    param.sched_priority = scheduling.priority;
    return pthread_setschedparam(pthread_self(), scheduling.policy, &param) == 0;
}

const Scheduling kRealTime{SCHED_FIFO, 1};

// Whether this process may switch a thread to real-time scheduling at all.
bool realTimePermitted() {
    bool permitted = false;
    std::thread probe([&permitted] { permitted = setScheduling(kRealTime); });
    probe.join();
    return permitted;
}

void inOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

TEST(SystemClockRealTimeTest, OnSwitchesToFifoWherePermittedAndOffRestores) {
    const bool permitted = realTimePermitted();
    inOwnThread([permitted] {
        const Scheduling original = currentScheduling();
        SystemClock clock;
        clock.REALTIME(-1);
        EXPECT_EQ(currentScheduling(), permitted ? kRealTime : original);
        clock.REALTIME(0);
        EXPECT_EQ(currentScheduling(), original);
    });
}

TEST(SystemClockRealTimeTest, RepeatedOnKeepsTheFirstSavedScheduling) {
    const bool permitted = realTimePermitted();
    inOwnThread([permitted] {
        const Scheduling original = currentScheduling();
        SystemClock clock;
        clock.REALTIME(-1);
        clock.REALTIME(-1);
        EXPECT_EQ(currentScheduling(), permitted ? kRealTime : original);
        clock.REALTIME(0);
        EXPECT_EQ(currentScheduling(), original);
        clock.REALTIME(0);  // nothing saved any more: stays as it is
        EXPECT_EQ(currentScheduling(), original);
    });
}

TEST(SystemClockRealTimeTest, RestoresAPolicyOtherThanTheDefault) {
    inOwnThread([] {
        const Scheduling batch{SCHED_BATCH, 0};
        ASSERT_TRUE(setScheduling(batch));  // lowering needs no privilege
        SystemClock clock;
        clock.REALTIME(-1);
        clock.REALTIME(0);
        EXPECT_EQ(currentScheduling(), batch);
    });
}

TEST(SystemClockRealTimeTest, OffWithoutOnChangesNothing) {
    inOwnThread([] {
        const Scheduling batch{SCHED_BATCH, 0};
        ASSERT_TRUE(setScheduling(batch));
        SystemClock clock;
        clock.REALTIME(0);
        EXPECT_EQ(currentScheduling(), batch);
    });
}

TEST(SystemClockRealTimeTest, ClockGoingAwayRestoresTheScheduling) {
    inOwnThread([] {
        const Scheduling original = currentScheduling();
        {
            SystemClock clock;
            clock.REALTIME(-1);
        }
        EXPECT_EQ(currentScheduling(), original);
    });
}

// Everything a real-time mode may change about the calling thread.
struct ThreadState {
    Scheduling scheduling;
    int nice = 0;
    cpu_set_t affinity{};

    bool operator==(const ThreadState& other) const {
        return scheduling == other.scheduling && nice == other.nice &&
               CPU_EQUAL(&affinity, &other.affinity);
    }
};

ThreadState currentThreadState() {
    ThreadState state;
    state.scheduling = currentScheduling();
    state.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    CPU_ZERO(&state.affinity);
    EXPECT_EQ(sched_getaffinity(0, sizeof(state.affinity), &state.affinity), 0);
    return state;
}

TEST(SystemClockRealTimeTest, EveryModeRestoresPolicyNiceValueAndProcessors) {
    struct Case {
        const char* name;
        RealTimeMode mode;
    };
    const Case cases[] = {
        {"SCHED_FIFO with breaks (the default)", RealTimeMode{}},
        {"SCHED_FIFO without breaks", {RealTimePolicy::Fifo, 1, false, false, false}},
        {"SCHED_RR at priority 2", {RealTimePolicy::RoundRobin, 2, false, false, true}},
        {"SCHED_FIFO pinned to its processor", {RealTimePolicy::Fifo, 1, true, false, true}},
        {"nice -20 pinned", {RealTimePolicy::NiceHighest, 0, true, false, false}},
        {"unchanged", {RealTimePolicy::Unchanged, 0, false, false, false}},
    };
    for (const Case& c : cases) {
        inOwnThread([&c] {
            // A nice value of its own, so that a restore to 0 would show.
            ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5), 0);
            const ThreadState original = currentThreadState();
            SystemClock clock;
            clock.setRealTimeMode(c.mode);
            clock.REALTIME(-1);
            clock.REALTIME(-1);
            clock.DELAYUS(100);
            clock.REALTIME(0);
            EXPECT_TRUE(currentThreadState() == original) << c.name;
        });
    }
}

}  // namespace
}  // namespace portlines
