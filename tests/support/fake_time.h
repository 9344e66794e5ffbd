// SPDX-License-Identifier: MIT
// A clock that a test sets by hand: it reads whatever `now` holds.
#pragma once

#include <cstdint>

#include "portlines/time_source.h"

namespace tarvik_test {

class FakeTime final : public portlines::TimeSource {
public:
    std::int64_t now = 0;
    std::int64_t nowNs() override { return now; }
};

}  // namespace tarvik_test
