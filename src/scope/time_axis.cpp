// SPDX-License-Identifier: MIT
// The time axis and the texts of times and lengths.
#include "scope/time_axis.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace scope {

namespace {

struct Unit {
    std::int64_t ns;
    const char* name;
};

constexpr std::array<Unit, 4> kUnits = {{
    {1'000'000'000, "s"},
    {1'000'000, "ms"},
    {1'000, "\xC2\xB5s"},  // µs in UTF-8
    {1, "ns"},
}};

// The largest unit that `ns` is at least `fraction` of.
const Unit& unitFor(std::int64_t ns, std::int64_t fraction = 1) {
    for (const Unit& unit : kUnits) {
        if (ns * fraction >= unit.ns) {
            return unit;
        }
    }
    return kUnits.back();
}

// Decimals of the unit that a step of stepNs needs: 250 µs in ms needs 2.
int decimalsFor(std::int64_t stepNs, std::int64_t unitNs) {
    int decimals = 0;
    std::int64_t scale = unitNs;
    while (decimals < 9 && stepNs % scale != 0) {
        scale /= 10;
        ++decimals;
    }
    return decimals;
}

std::string printed(double value, int decimals, const char* unit) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f %s", decimals, value, unit);
    return text.data();
}

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kMinuteNs = 60 * kSecondNs;
constexpr std::int64_t kHourNs = 60 * kMinuteNs;

// A time of a minute or more as hours, minutes and seconds, the seconds with the decimals
// the step needs and left out where the step is whole minutes: "3 h 57 min 03.490 s".
std::string clockTime(std::int64_t timeNs, std::int64_t stepNs) {
    const bool wholeMinutes = stepNs % kMinuteNs == 0;
    const int decimals = wholeMinutes ? 0 : decimalsFor(stepNs, kSecondNs);
    std::int64_t unitNs = kSecondNs;
    for (int i = 0; i < decimals; ++i) {
        unitNs /= 10;
    }
    if (wholeMinutes) {
        unitNs = kMinuteNs;
    }
    // Rounded once, to what is printed, so that no field reads 60.
    const std::int64_t magnitude = timeNs < 0 ? -timeNs : timeNs;
    const std::int64_t rounded = (magnitude + unitNs / 2) / unitNs * unitNs;
    const long long hours = rounded / kHourNs;
    const long long minutes = rounded % kHourNs / kMinuteNs;
    const std::int64_t restNs = rounded % kMinuteNs;
    std::array<char, 64> text{};
    const char* sign = timeNs < 0 ? "-" : "";
    if (wholeMinutes) {
        if (hours > 0) {
            std::snprintf(text.data(), text.size(), "%s%lld h %02lld min", sign, hours, minutes);
        } else {
            std::snprintf(text.data(), text.size(), "%s%lld min", sign, minutes);
        }
        return text.data();
    }
    const double seconds = static_cast<double>(restNs) / static_cast<double>(kSecondNs);
    const int width = decimals > 0 ? decimals + 3 : 2;
    if (hours > 0) {
        std::snprintf(text.data(), text.size(), "%s%lld h %02lld min %0*.*f s", sign, hours,
                      minutes, width, decimals, seconds);
    } else {
        std::snprintf(text.data(), text.size(), "%s%lld min %0*.*f s", sign, minutes, width,
                      decimals, seconds);
    }
    return text.data();
}

}  // namespace

std::int64_t tickStepNs(double nsPerPixel, int minGapPx) {
    const double wantedNs = nsPerPixel * std::max(minGapPx, 1);
    constexpr std::array<std::int64_t, 3> kMantissas = {1, 2, 5};
    constexpr std::int64_t kLargestDecade = 1'000'000'000'000'000'000;  // 10^18 ns, 31 years
    for (std::int64_t decade = 1;; decade *= 10) {
        for (const std::int64_t mantissa : kMantissas) {
            const std::int64_t step = mantissa * decade;
            if (static_cast<double>(step) >= wantedNs) {
                return step;
            }
        }
        if (decade >= kLargestDecade / 10) {
            return kLargestDecade;
        }
    }
}

std::vector<Tick> ticks(const Viewport& view, int minGapPx) {
    std::vector<Tick> out;
    const std::int64_t stepNs = tickStepNs(view.nsPerPixel(), minGapPx);
    const double step = static_cast<double>(stepNs);
    const double firstTick = std::ceil(view.firstNs() / step) * step;
    for (double t = firstTick; t < view.lastNs(); t += step) {
        const auto timeNs = static_cast<std::int64_t>(t);
        out.push_back({view.xAt(t), timeNs, formatTime(timeNs, stepNs)});
    }
    return out;
}

std::string formatTime(std::int64_t timeNs, std::int64_t stepNs) {
    if (timeNs >= kMinuteNs || timeNs <= -kMinuteNs) {
        return clockTime(timeNs, std::max<std::int64_t>(stepNs, 1));
    }
    // A step of a quarter of a unit or more counts in it: "1.25 ms", never more decimals.
    constexpr std::int64_t kQuarters = 4;
    const Unit& unit = unitFor(std::max<std::int64_t>(stepNs, 1), kQuarters);
    const int decimals = decimalsFor(std::max<std::int64_t>(stepNs, 1), unit.ns);
    return printed(static_cast<double>(timeNs) / static_cast<double>(unit.ns), decimals, unit.name);
}

std::string formatLength(std::int64_t lengthNs) {
    const std::int64_t magnitude = lengthNs < 0 ? -lengthNs : lengthNs;
    const Unit& unit = unitFor(std::max<std::int64_t>(magnitude, 1));
    const double value = static_cast<double>(lengthNs) / static_cast<double>(unit.ns);
    const double size = std::abs(value);
    const int decimals = unit.ns == 1 || size >= 100.0 ? 0 : size >= 10.0 ? 1 : 2;
    return printed(value, decimals, unit.name);
}

}  // namespace scope
