// SPDX-License-Identifier: MIT
// The calling thread's state as pthreads, the scheduler and /proc/self/status give it.
#include "support/thread_state.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace tarvik_test {

namespace {

// Two snapshots taken by currentThreadState before and after a change are compared through
// operator==. Locked memory is kept as the raw status line, or as "?" when the file or the line
// cannot be read, so two failed readings compare equal.
std::string lockedMemoryLine() {
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmLck:", 0) == 0) {
            return line;
        }
    }
    return "?";
}

}  // namespace

bool ThreadState::operator==(const ThreadState& other) const {
    return policy == other.policy && priority == other.priority && nice == other.nice &&
           CPU_EQUAL(&processors, &other.processors) && lockedMemory == other.lockedMemory;
}

ThreadState currentThreadState() {
    ThreadState state;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &state.policy, &param);
    state.priority = param.sched_priority;
    // Linux keeps a nice value per thread, so the kernel's thread id is passed, not the process
    // id.
    state.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    CPU_ZERO(&state.processors);
    // Process id 0 means the calling thread.
    sched_getaffinity(0, sizeof(state.processors), &state.processors);
    state.lockedMemory = lockedMemoryLine();
    return state;
}

}  // namespace tarvik_test
