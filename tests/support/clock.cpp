// SPDX-License-Identifier: MIT
// The monotonic clock: CLOCK_MONOTONIC on POSIX, the steady clock elsewhere.
#include "support/clock.h"

#if defined(_WIN32)
#include <chrono>
#else
#include <ctime>
#endif

namespace tarvik_test {

namespace {

constexpr std::int64_t kNsPerS = 1'000'000'000;

}  // namespace

std::int64_t monotonicNs() {
#if defined(_WIN32)
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerS + now.tv_nsec;
#endif
}

}  // namespace tarvik_test
