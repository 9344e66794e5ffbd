// SPDX-License-Identifier: MIT
// Spinning threads under normal scheduling on any processor, whatever the thread that
// starts them runs under (a new thread inherits its policy and its processor mask).
#include "busy_load.h"

#include <pthread.h>
#include <sched.h>

namespace bench {

namespace {

void runNormallyOnAnyProcessor() {
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    cpu_set_t all;
    CPU_ZERO(&all);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        CPU_SET(cpu, &all);
    }
    sched_setaffinity(0, sizeof(all), &all);
}

}  // namespace

BusyLoad::BusyLoad(unsigned threadCount) {
    threads_.reserve(threadCount);
    try {
        for (unsigned i = 0; i < threadCount; ++i) {
            threads_.emplace_back([this] {
                runNormallyOnAnyProcessor();
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    } catch (...) {
        stopAll();  // a thread that could not start: stop the ones that did
        throw;
    }
}

BusyLoad::~BusyLoad() {
    stopAll();
}

void BusyLoad::stopAll() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

}  // namespace bench
