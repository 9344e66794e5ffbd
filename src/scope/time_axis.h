// SPDX-License-Identifier: MIT
// The time axis: ticks at 1, 2 or 5 times a power of ten, far enough apart for their labels,
// each labelled in ns, µs, ms or s as the step asks (min and h from a minute on); and times
// and lengths as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scope/viewport.h"

namespace scope {

struct Tick {
    double x;  // the pixel column, as a fraction
    std::int64_t timeNs;
    std::string label;  // "250 µs", "1.5 ms", "12 s"
};

// The step between ticks: the smallest 1, 2 or 5 times a power of ten nanoseconds that puts
// at least minGapPx between two ticks.
std::int64_t tickStepNs(double nsPerPixel, int minGapPx);
std::vector<Tick> ticks(const Viewport& view, int minGapPx);

// A time in the unit that `stepNs` asks for, with as many decimals as the step needs:
// formatTime(1'500'000, 500'000) is "1.5 ms". From a minute on, in hours, minutes and
// seconds: "3 h 57 min 03.490 s", "2 h 05 min" for a step of whole minutes.
std::string formatTime(std::int64_t timeNs, std::int64_t stepNs);
// A length as a person reads it: three significant digits, "889 µs", "1.78 ms", "113 ms".
std::string formatLength(std::int64_t lengthNs);

}  // namespace scope
