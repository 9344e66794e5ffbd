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

#include "portlines/port.h"
#include "portlines/system_clock.h"
#include "support/thread_state.h"

namespace portlines {
namespace {

// Turns SystemClock's real-time mode on and off in threads made for the purpose and checks that
// the scheduling found beforehand comes back. Each body records the thread's state, switches the
// mode, ends it by REALTIME or by destroying the clock, and compares. Scheduling belongs to a
// thread, so all these steps must run in the same one. Where the result while the mode is on is
// checked too, a probe first finds out whether the process may use SCHED_FIFO, since without
// permission the scheduling has to stay unchanged.
struct Scheduling {
    int policy = 0;
    int priority = 0;
    bool operator==(const Scheduling&) const = default;
};

// Reads the calling thread, so it has to be called inside the thread under test. EXPECT is used
// because ASSERT cannot return from a function that has a result.
Scheduling currentScheduling() {
    Scheduling scheduling;
    sched_param param{};
    EXPECT_EQ(pthread_getschedparam(pthread_self(), &scheduling.policy, &param), 0);
    scheduling.priority = param.sched_priority;
    return scheduling;
}

// Returns false when the system refuses, for example for lack of permission. The pthread call
// gives its error as its result, so 0 means success and errno is not consulted.
bool setScheduling(const Scheduling& scheduling) {
    sched_param param{};
    param.sched_priority = scheduling.priority;
    return pthread_setschedparam(pthread_self(), scheduling.policy, &param) == 0;
}

// What the default mode must lead to: these tests switch real time on without setting a mode and
// compare with this value.
const Scheduling kRealTime{SCHED_FIFO, 1};

// Whether this process may switch a thread to real-time scheduling at all.
bool realTimePermitted() {
    // The attempt is made in a thread that ends right away, so a successful switch leaves nothing
    // behind. Joining it before the read is what lets a plain bool carry the answer.
    bool permitted = false;
    std::thread probe([&permitted] { permitted = setScheduling(kRealTime); });
    probe.join();
    return permitted;
}

// Returns only after the body has finished, so a body may capture the caller's locals by
// reference. A failed ASSERT inside leaves just the body, not the calling test.
void inOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

TEST(SystemClockRealTimeTest, OnSwitchesToFifoWherePermittedAndOffRestores) {
    const bool permitted = realTimePermitted();
    inOwnThread([permitted] {
        const Scheduling original = currentScheduling();
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        EXPECT_EQ(currentScheduling(), permitted ? kRealTime : original);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentScheduling(), original);
    });
}

// If the second call saved the scheduling again, it would save SCHED_FIFO, and switching off would
// then restore real time instead of the original.
TEST(SystemClockRealTimeTest, RepeatedOnKeepsTheFirstSavedScheduling) {
    const bool permitted = realTimePermitted();
    inOwnThread([permitted] {
        const Scheduling original = currentScheduling();
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        clock.REALTIME(kRealTimeOn);
        EXPECT_EQ(currentScheduling(), permitted ? kRealTime : original);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentScheduling(), original);
        clock.REALTIME(kRealTimeOff);  // nothing saved any more: stays as it is
        EXPECT_EQ(currentScheduling(), original);
    });
}

// Needs no probe, since only the final state is checked. A restore to a fixed default policy
// instead of the saved one would fail here.
TEST(SystemClockRealTimeTest, RestoresAPolicyOtherThanTheDefault) {
    inOwnThread([] {
        // Policies that are not real-time accept only priority 0.
        const Scheduling batch{SCHED_BATCH, 0};
        ASSERT_TRUE(setScheduling(batch));  // lowering needs no privilege
        SystemClock clock;
        clock.REALTIME(kRealTimeOn);
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentScheduling(), batch);
    });
}

TEST(SystemClockRealTimeTest, OffWithoutOnChangesNothing) {
    inOwnThread([] {
        // Starting from a policy other than the default makes an unconditional reset to the
        // default visible.
        const Scheduling batch{SCHED_BATCH, 0};
        ASSERT_TRUE(setScheduling(batch));
        SystemClock clock;
        clock.REALTIME(kRealTimeOff);
        EXPECT_EQ(currentScheduling(), batch);
    });
}

TEST(SystemClockRealTimeTest, ClockGoingAwayRestoresTheScheduling) {
    inOwnThread([] {
        const Scheduling original = currentScheduling();
        {
            // The inner block destroys the clock while its thread is still running, so the
            // restored scheduling can be read afterwards.
            SystemClock clock;
            clock.REALTIME(kRealTimeOn);
        }
        EXPECT_EQ(currentScheduling(), original);
    });
}

using tarvik_test::currentThreadState;
using tarvik_test::ThreadState;

TEST(SystemClockRealTimeTest, EveryModeRestoresPolicyNiceValueProcessorsAndLockedMemory) {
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
            // Read after the nice value was changed, so 5 is part of the state that has to come
            // back.
            const ThreadState original = currentThreadState();
            SystemClock clock;
            clock.setRealTimeMode(c.mode);
            clock.REALTIME(kRealTimeOn);
            // The repeated call checks for every mode that the state saved first is kept.
            clock.REALTIME(kRealTimeOn);
            // Waits once while the mode is on, so that a delay made in that mode is covered by the
            // comparison as well.
            clock.DELAYUS(100);
            clock.REALTIME(kRealTimeOff);
            EXPECT_TRUE(currentThreadState() == original) << c.name;
        });
    }
}

}  // namespace
}  // namespace portlines
