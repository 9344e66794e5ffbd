// SPDX-License-Identifier: MIT
// The two levels DCD gives: what the receiver's output shows with and without infrared.
#pragma once

#include <cstdint>

namespace portlines {

constexpr std::int16_t kIdleLevel = 1;   // no burst arrives: carrier asserted
constexpr std::int16_t kBurstLevel = 0;  // during a burst

}  // namespace portlines
