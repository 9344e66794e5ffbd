// SPDX-License-Identifier: MIT
// Order statistics of measured samples: median, 99th percentile and maximum, by the one
// percentile rule (check/percentile.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "check/percentile.h"

namespace bench {

struct Summary {
    double median = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    std::size_t count = 0;
};

// The value at quantile q (0 to 1) of sorted samples, by the nearest rank.
inline double quantileOfSorted(const std::vector<double>& sorted, double q) {
    return check::nearestRank(sorted, q);
}

inline Summary summarize(std::vector<double> samples) {
    constexpr double kMedian = 0.5;
    constexpr double kP99 = 0.99;
    Summary summary;
    if (samples.empty()) {
        return summary;
    }
    std::sort(samples.begin(), samples.end());
    summary.median = quantileOfSorted(samples, kMedian);
    summary.p99 = quantileOfSorted(samples, kP99);
    summary.max = samples.back();
    summary.count = samples.size();
    return summary;
}

}  // namespace bench
