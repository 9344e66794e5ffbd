// SPDX-License-Identifier: MIT
#include "led_receiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "portlines/levels.h"

namespace tarvik_test {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The sound card's output between its samples: the band-limited wave its reconstruction
// filter makes (a Lanczos kernel), looked at this many times a sample.
constexpr int kOversample = 8;
constexpr int kKernelLobes = 8;

double lanczos(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    if (std::fabs(x) >= kKernelLobes) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    return kKernelLobes * std::sin(px) * std::sin(px / kKernelLobes) / (px * px);
}

}  // namespace

std::vector<capture::Level> receive(const LedReceiver& model, std::span<const float> stereo,
                                    int rate) {
    const std::size_t frames = stereo.size() / 2;
    std::vector<double> across(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        across[i] = static_cast<double>(stereo[2 * i]) - static_cast<double>(stereo[2 * i + 1]);
    }
    const std::int64_t stepNs = kNsPerSecond / (static_cast<std::int64_t>(rate) * kOversample);
    const std::int64_t periodNs = kNsPerSecond / model.carrierHz;
    // The light's spans: lit moments no more than a carrier period apart joined.
    std::vector<std::pair<std::int64_t, std::int64_t>> light;
    for (std::size_t i = 0; i < frames; ++i) {
        const bool quietAround = across[i] == 0.0 && (i + 1 >= frames || across[i + 1] == 0.0) &&
                                 (i == 0 || across[i - 1] == 0.0);
        if (quietAround) {
            continue;  // no need to reconstruct silence
        }
        for (int k = 0; k < kOversample; ++k) {
            const double at = static_cast<double>(i) + static_cast<double>(k) / kOversample;
            double value = 0.0;
            const std::size_t first = i >= kKernelLobes ? i - kKernelLobes : 0;
            const std::size_t last = std::min(frames - 1, i + kKernelLobes);
            for (std::size_t j = first; j <= last; ++j) {
                value += across[j] * lanczos(at - static_cast<double>(j));
            }
            if (std::fabs(value) <= model.forwardVolts) {
                continue;
            }
            const std::int64_t t = (static_cast<std::int64_t>(i) * kOversample + k) * stepNs;
            if (!light.empty() && t - light.back().second <= periodNs) {
                light.back().second = t + stepNs;
            } else {
                light.emplace_back(t, t + stepNs);
            }
        }
    }
    std::vector<capture::Level> out;
    std::int64_t now = 0;
    for (const auto& [start, end] : light) {
        const std::int64_t on = start + model.delayNs;
        const std::int64_t off = end + model.delayNs + model.wideningNs;
        if (on > now) {
            out.push_back({portlines::kIdleLevel, now, on - now});
            out.push_back({portlines::kBurstLevel, on, off - on});
        } else if (!out.empty()) {
            out.back().lengthNs = off - out.back().startNs;  // merged with the burst before
        }
        now = off;
    }
    const std::int64_t endNs =
        static_cast<std::int64_t>(frames) * kNsPerSecond / rate + model.delayNs + model.wideningNs;
    out.push_back({portlines::kIdleLevel, now, std::max<std::int64_t>(endNs - now, 1)});
    return out;
}

}  // namespace tarvik_test
