// SPDX-License-Identifier: MIT
// Everything a real-time mode may change about the calling thread (Linux): its scheduling
// policy and priority, its nice value, its processors and the memory locked, so that a test
// or a benchmark can check that real-time mode off gave back exactly what was there.
#pragma once

#include <sched.h>

#include <string>

namespace tarvik_test {

struct ThreadState {
    int policy = 0;
    int priority = 0;
    int nice = 0;
    cpu_set_t processors{};
    std::string lockedMemory;  // the process's "VmLck:" line

    bool operator==(const ThreadState& other) const;
};

ThreadState currentThreadState();

}  // namespace tarvik_test
