// SPDX-License-Identifier: MIT
#include "sending/drive_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace sending {
namespace {

constexpr std::uint64_t kUsPerSecond = 1'000'000;

// The first frame at or after `us`.
std::uint64_t frameAt(std::uint64_t us, int rate) {
    return (us * static_cast<std::uint64_t>(rate) + kUsPerSecond - 1) / kUsPerSecond;
}

}  // namespace

int chooseRate(std::span<const int> offered, std::uint32_t carrierHz) {
    const auto fits = [&](int rate) {
        return rate >= kLowestRate && static_cast<std::int64_t>(carrierHz) < rate;
    };
    if (std::find(offered.begin(), offered.end(), kPreferredRate) != offered.end() &&
        fits(kPreferredRate)) {
        return kPreferredRate;
    }
    int best = 0;
    for (const int rate : offered) {
        if (fits(rate) && rate > best) {
            best = rate;
        }
    }
    return best;
}

DriveSignal::DriveSignal(const Signal& signal, int rate, double amplitude)
    : format_{rate, 2, audio::SampleEncoding::Float32},
      amplitude_(amplitude),
      halfCarrierHz_(signal.carrierHz / 2.0) {
    if (rate < kLowestRate || rate > audio::kMaxRate) {
        throw std::invalid_argument("a transmitter is played at 48 to 192 kHz, not " +
                                    std::to_string(rate) + " Hz");
    }
    if (static_cast<std::int64_t>(signal.carrierHz) >= rate) {
        throw std::invalid_argument("a carrier of " + std::to_string(signal.carrierHz) +
                                    " Hz needs a rate above it; " + std::to_string(rate) +
                                    " Hz is not");
    }
    std::uint64_t nowUs = kLeadSilenceUs;
    for (std::size_t i = 0; i < signal.runsUs.size(); ++i) {
        const std::uint64_t endUs = nowUs + signal.runsUs[i];
        if (i % 2 == 0) {
            bursts_.push_back({frameAt(nowUs, rate), frameAt(endUs, rate),
                               static_cast<double>(nowUs) / static_cast<double>(kUsPerSecond)});
        }
        nowUs = endUs;
    }
    totalFrames_ = frameAt(nowUs + kLeadSilenceUs, rate);
}

std::size_t DriveSignal::read(std::span<float> out) {
    const std::size_t frames = std::min<std::uint64_t>(out.size() / 2, totalFrames_ - frame_);
    const double rate = format_.rate;
    for (std::size_t i = 0; i < frames; ++i, ++frame_) {
        while (nextBurst_ < bursts_.size() && frame_ >= bursts_[nextBurst_].endFrame) {
            ++nextBurst_;
        }
        float left = 0.0F;
        if (nextBurst_ < bursts_.size() && frame_ >= bursts_[nextBurst_].firstFrame) {
            // From its peak at the burst's start, so that the first sample already lights.
            const double t = static_cast<double>(frame_) / rate - bursts_[nextBurst_].startSeconds;
            left = static_cast<float>(amplitude_ *
                                      std::cos(2.0 * std::numbers::pi * halfCarrierHz_ * t));
        }
        out[2 * i] = left;
        out[2 * i + 1] = -left;
    }
    return frames;
}

}  // namespace sending
