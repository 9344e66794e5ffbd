// SPDX-License-Identifier: MIT
// The system clock's POSIX side: time from the monotonic clock, real-time mode by the
// calling thread's scheduling policy, and on request its processor, its memory locking and
// breaks before the kernel's real-time throttling.
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "portlines/system_clock.h"

namespace portlines {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr int kNiceHighest = -20;
constexpr int kHighestRealTimePriority = 99;
// A break starts this long before the kernel's budget would run out, so that a late
// wake-up of the helper or a little real-time work of others does not use it up.
constexpr std::chrono::milliseconds kThrottleMargin{50};

// Whether any page of the process is locked already (then memory locking is left alone:
// unlocking afterwards would undo a lock that is not ours).
bool anyMemoryLocked() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmLck:", 0) == 0) {
            return std::strtol(line.c_str() + std::strlen("VmLck:"), nullptr, 10) != 0;
        }
    }
    return true;  // unknown: do not touch it
}

pid_t threadId() {
    return static_cast<pid_t>(gettid());
}

// A number from a one-line file under /proc, or fallback.
long procNumber(const char* path, long fallback) {
    std::ifstream file(path);
    long value = fallback;
    file >> value;
    return file ? value : fallback;
}

// The kernel stops real-time threads once they have run sched_rt_runtime_us within a
// period of sched_rt_period_us (by default 950 ms of every second, and then for the rest of
// that second); -1 turns this off.
struct ThrottleBudget {
    Clock::duration realTime;  // the longest real-time run between two breaks
    Clock::duration pause;     // the break after it
};

bool throttleBudget(ThrottleBudget& budget) {
    constexpr long kUnknown = -2;
    const long runtimeUs = procNumber("/proc/sys/kernel/sched_rt_runtime_us", kUnknown);
    const long periodUs = procNumber("/proc/sys/kernel/sched_rt_period_us", kUnknown);
    if (runtimeUs < 0 || periodUs <= 0 || runtimeUs >= periodUs) {
        return false;  // no throttling, or nothing known about it
    }
    const auto runtime = std::chrono::microseconds(runtimeUs);
    const auto period = std::chrono::microseconds(periodUs);
    if (runtime <= kThrottleMargin) {
        return false;  // too little real-time budget for a run between breaks
    }
    budget.realTime = runtime - kThrottleMargin;
    budget.pause = period - budget.realTime;
    return true;
}

// Sets a thread's policy: the real-time one, or ordinary scheduling at nice -20 (a break).
void scheduleThread(pthread_t thread, pid_t tid, int policy, int priority) {
    if (policy == SCHED_OTHER) {
        const sched_param normal{};
        pthread_setschedparam(thread, SCHED_OTHER, &normal);
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNiceHighest);
        return;
    }
    sched_param realTime{};
    realTime.sched_priority = priority;
    pthread_setschedparam(thread, policy, &realTime);
}

// A helper thread that takes one real-time thread out of the real-time class for a break
// before each time the kernel would throttle it: a thread that is throttled stops for up to
// 50 ms and loses frames; one at nice -20 only shares its processor with ordinary work. Any
// window of one throttling period holds at most the budget's real-time run, also across
// real-time sessions that follow each other closely.
class ThrottleBreaks {
public:
    // Never destroyed: a clock may switch real-time mode off during static destruction.
    static ThrottleBreaks& instance() {
        static ThrottleBreaks* const breaks = new ThrottleBreaks;
        return *breaks;
    }

    // Runs the thread under policy and priority from now on, with breaks, on behalf of
    // owner. Replaces the thread that was served before, if any.
    void start(const void* owner, pthread_t thread, pid_t tid, int policy, int priority,
               const ThrottleBudget& budget) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            std::thread(&ThrottleBreaks::run, this).detach();
            started_ = true;
        }
        stopLocked(Clock::now());
        owner_ = owner;
        thread_ = thread;
        tid_ = tid;
        policy_ = policy;
        priority_ = priority;
        budget_ = budget;
        active_ = true;
        const Clock::time_point now = Clock::now();
        const Clock::duration used = realTimeSince(now - budget_.realTime - budget_.pause);
        if (used >= budget_.realTime) {
            onBreak_ = true;  // the last period's budget is spent: begin with a break
            scheduleThread(thread_, tid_, SCHED_OTHER, 0);
            nextSwitch_ = now + budget_.pause;
        } else {
            onBreak_ = false;
            runStart_ = now;
            scheduleThread(thread_, tid_, policy_, priority_);
            nextSwitch_ = now + (budget_.realTime - used);
        }
        changed_.notify_all();
    }

    // Once it returns, the helper leaves owner's thread alone.
    void stop(const void* owner) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner == owner_) {
            stopLocked(Clock::now());
            changed_.notify_all();
        }
    }

private:
    struct Run {
        Clock::time_point start;
        Clock::time_point end;
    };

    ThrottleBreaks() = default;

    void stopLocked(Clock::time_point now) {
        if (active_ && !onBreak_) {
            runs_.push_back({runStart_, now});
        }
        active_ = false;
    }

    // Real-time run time after since, of the runs kept.
    Clock::duration realTimeSince(Clock::time_point since) {
        runs_.erase(std::remove_if(runs_.begin(), runs_.end(),
                                   [&](const Run& run) { return run.end <= since; }),
                    runs_.end());
        Clock::duration used{0};
        for (const Run& run : runs_) {
            used += run.end - std::max(run.start, since);
        }
        return used;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        int helperPriority = 0;
        for (;;) {
            changed_.wait(lock, [this] { return active_; });
            // Just above the served thread, or beside it where the rtprio limit allows no
            // more: a break must start on time, whatever the load.
            const int wanted = std::min(priority_ + 1, kHighestRealTimePriority);
            if (helperPriority != wanted) {
                helperPriority = wanted;
                sched_param helper{};
                helper.sched_priority = wanted;
                if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &helper) != 0) {
                    helper.sched_priority = priority_;
                    pthread_setschedparam(pthread_self(), SCHED_FIFO, &helper);
                }
            }
            const Clock::time_point switchAt = nextSwitch_;
            const bool rescheduled = changed_.wait_until(
                lock, switchAt, [&] { return !active_ || nextSwitch_ != switchAt; });
            if (rescheduled) {
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (onBreak_) {
                runStart_ = now;
                scheduleThread(thread_, tid_, policy_, priority_);
                nextSwitch_ = now + budget_.realTime;
            } else {
                runs_.push_back({runStart_, now});
                scheduleThread(thread_, tid_, SCHED_OTHER, 0);
                nextSwitch_ = now + budget_.pause;
            }
            onBreak_ = !onBreak_;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool active_ = false;
    const void* owner_ = nullptr;
    bool onBreak_ = false;
    pthread_t thread_{};
    pid_t tid_ = 0;
    int policy_ = SCHED_FIFO;
    int priority_ = 1;
    ThrottleBudget budget_{};
    Clock::time_point runStart_;
    Clock::time_point nextSwitch_;
    std::vector<Run> runs_;  // the served threads' recent real-time runs
};

}  // namespace

// clock_gettime on the monotonic clock is answered in user space (vDSO) on Linux.
std::int64_t SystemClock::nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kSecondNs + now.tv_nsec;
}

// Every change is best effort: without CAP_SYS_NICE (or an rtprio limit), CAP_IPC_LOCK (or
// a memlock limit) a call fails and the thread keeps what it had.
void SystemClock::REALTIME(std::int16_t on) {
    if (on != 0) {
        realTimeOn();
    } else {
        realTimeOff();
    }
}

void SystemClock::realTimeOn() {
    if (!saveScheduling()) {
        return;
    }
    const bool realTimeClass =
        mode_.policy == RealTimePolicy::Fifo || mode_.policy == RealTimePolicy::RoundRobin;
    const bool withBreaks = realTimeClass && mode_.breakBeforeThrottling;
    // A break sets nice -20, and so does NiceHighest: save the nice value to restore.
    if (withBreaks || mode_.policy == RealTimePolicy::NiceHighest) {
        saveNice();
    }
    switchScheduling(realTimeClass, withBreaks);
    if (mode_.pinToProcessor) {
        pinToProcessor();
    }
    if (mode_.lockMemory) {
        lockMemory();
    }
}

void SystemClock::realTimeOff() {
    if (!savedScheduling_) {
        return;
    }
    if (breaksStarted_) {
        ThrottleBreaks::instance().stop(this);
        breaksStarted_ = false;
    }
    restoreScheduling();
    restoreNice();
    restoreAffinity();
    unlockMemory();
}

bool SystemClock::saveScheduling() {
    if (savedScheduling_) {
        return true;  // a repeated -1 keeps what the first one saved
    }
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        return false;
    }
    savedPolicy_ = policy;
    savedPriority_ = param.sched_priority;
    savedScheduling_ = true;
    return true;
}

void SystemClock::restoreScheduling() {
    sched_param saved{};
    saved.sched_priority = static_cast<int>(savedPriority_);
    pthread_setschedparam(pthread_self(), static_cast<int>(savedPolicy_), &saved);
    savedScheduling_ = false;
}

void SystemClock::switchScheduling(bool realTimeClass, bool withBreaks) {
    const int realTimePolicy = mode_.policy == RealTimePolicy::Fifo ? SCHED_FIFO : SCHED_RR;
    ThrottleBudget budget{};
    if (breaksStarted_) {
        // The helper already runs this thread: a repeated -1 changes nothing.
    } else if (withBreaks && throttleBudget(budget)) {
        ThrottleBreaks::instance().start(this, pthread_self(), threadId(), realTimePolicy,
                                         mode_.priority, budget);
        breaksStarted_ = true;
    } else if (realTimeClass) {
        scheduleThread(pthread_self(), threadId(), realTimePolicy, mode_.priority);
    } else if (mode_.policy == RealTimePolicy::NiceHighest) {
        scheduleThread(pthread_self(), threadId(), SCHED_OTHER, 0);
    }
}

void SystemClock::saveNice() {
    if (changedNice_) {
        return;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
    if (errno == 0) {
        savedNice_ = nice;
        changedNice_ = true;
    }
}

void SystemClock::restoreNice() {
    if (changedNice_) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), savedNice_);
        changedNice_ = false;
    }
}

void SystemClock::pinToProcessor() {
    static_assert(sizeof(cpu_set_t) <= sizeof(savedAffinity_));
    if (changedAffinity_) {
        return;
    }
    cpu_set_t saved;
    const int processor = sched_getcpu();
    if (processor < 0 || sched_getaffinity(0, sizeof(saved), &saved) != 0) {
        return;
    }
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(static_cast<std::size_t>(processor), &here);
    if (sched_setaffinity(0, sizeof(here), &here) == 0) {
        std::memcpy(savedAffinity_.data(), &saved, sizeof(saved));
        changedAffinity_ = true;
    }
}

void SystemClock::restoreAffinity() {
    if (changedAffinity_) {
        cpu_set_t affinity;
        std::memcpy(&affinity, savedAffinity_.data(), sizeof(affinity));
        sched_setaffinity(0, sizeof(affinity), &affinity);
        changedAffinity_ = false;
    }
}

void SystemClock::lockMemory() {
    if (!lockedMemory_ && !anyMemoryLocked()) {
        lockedMemory_ = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
    }
}

void SystemClock::unlockMemory() {
    if (lockedMemory_) {
        munlockall();
        lockedMemory_ = false;
    }
}

}  // namespace portlines
