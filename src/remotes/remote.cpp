// SPDX-License-Identifier: MIT
// The remote's runs made proper, and the error of a file that is not what its name says.
#include "remotes/remote.h"

#include <string>

namespace remotes {

FormatError::FormatError(int line, const std::string& reason)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + reason : reason),
      line_(line) {}

std::vector<std::uint32_t> runsFromSigned(const std::vector<std::int64_t>& us) {
    std::vector<std::uint32_t> runs;
    bool lastBurst = false;
    for (const std::int64_t value : us) {
        if (value == 0) {
            continue;
        }
        const bool burst = value > 0;
        const std::int64_t length = burst ? value : -value;
        if (length > kLongestRunUs || value == INT64_MIN) {
            throw std::invalid_argument("a run of " + std::to_string(value) +
                                        " µs is longer than " + std::to_string(kLongestRunUs) +
                                        " µs");
        }
        if (runs.empty() && !burst) {
            continue;  // quiet before the first burst
        }
        if (!runs.empty() && burst == lastBurst) {
            const std::int64_t joined = std::int64_t{runs.back()} + length;
            if (joined > kLongestRunUs) {
                throw std::invalid_argument("a run longer than " + std::to_string(kLongestRunUs) +
                                            " µs");
            }
            runs.back() = static_cast<std::uint32_t>(joined);
            continue;
        }
        if (runs.size() >= kMostRuns) {
            throw std::invalid_argument("more than " + std::to_string(kMostRuns) + " runs");
        }
        runs.push_back(static_cast<std::uint32_t>(length));
        lastBurst = burst;
    }
    if (!runs.empty() && !lastBurst) {
        runs.pop_back();  // quiet after the last burst
    }
    if (runs.empty()) {
        throw std::invalid_argument("no burst in the timings");
    }
    return runs;
}

std::vector<std::uint32_t> runsFromAlternating(const std::vector<std::int64_t>& us) {
    std::vector<std::int64_t> signedUs;
    signedUs.reserve(us.size());
    for (std::size_t i = 0; i < us.size(); ++i) {
        if (us[i] < 0) {
            throw std::invalid_argument("a negative length, " + std::to_string(us[i]) +
                                        " µs, among lengths in turn");
        }
        signedUs.push_back(i % 2 == 0 ? us[i] : -us[i]);
    }
    return runsFromSigned(signedUs);
}

}  // namespace remotes
