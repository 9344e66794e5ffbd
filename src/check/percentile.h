// SPDX-License-Identifier: MIT
// The one rule behind every published percentile (tarvik-check, the benchmarks, the rig):
// the nearest rank.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace check {

// The value at quantile q (0 to 1) of samples sorted in ascending order, by the nearest
// rank: the ceil(q·n)-th smallest of n, the smallest sample that at least a share q of all
// samples do not exceed (q = 0.5 is the lower median, q = 1 the maximum). No samples give 0.
template <typename T>
T nearestRank(const std::vector<T>& sorted, double q) {
    if (sorted.empty()) {
        return T{};
    }
    const double rank = std::ceil(q * static_cast<double>(sorted.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace check
