// SPDX-License-Identifier: MIT
// The machine's monotonic clock in nanoseconds, read the way the port library reads it,
// for tests and benchmarks that measure real time.
#pragma once

#include <cstdint>

namespace tarvik_test {

std::int64_t monotonicNs();

}  // namespace tarvik_test
