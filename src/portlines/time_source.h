// SPDX-License-Identifier: MIT
// A monotonic time in nanoseconds, for parts that compute the line from the time alone.
#pragma once

#include <cstdint>

namespace portlines {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual std::int64_t nowNs() = 0;
};

}  // namespace portlines
