// Real-time mode on POSIX: the calling thread's scheduling switched to SCHED_FIFO where
// permitted and restored exactly. Every case runs in a thread of its own, so that the test
// runner's own thread is never changed.
#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace portlines
