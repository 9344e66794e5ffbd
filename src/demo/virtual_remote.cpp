// SPDX-License-Identifier: MIT
// The demo's virtual remote: one precomputed press per key and toggle value, looked up
// by arithmetic on the time, so that the line needs no thread and no allocation.
#include "demo/virtual_remote.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace demo {

namespace {

using portlines::kIdleLevel;
using rc5::EncoderTiming;
using rc5::Frame;

constexpr double kNsPerUs = 1'000.0;
constexpr int kToggleValues = 2;

// A short press: the frame, and its repeat starting kRepeatNs after the frame's start.
portlines::Timeline pressTimeline(const Frame& frame, const EncoderTiming& timing) {
    portlines::Timeline line;
    rc5::appendFrame(line, frame, timing);
    line.add(kIdleLevel, static_cast<double>(VirtualRemote::kRepeatNs - line.endNs()) / kNsPerUs);
    rc5::appendFrame(line, frame, timing);
    return line;
}

// Press k sends key k modulo the number of keys; the control bit starts at 1 and flips
// with every press.
std::size_t keyOfPress(std::int64_t index, std::size_t keyCount) {
    return static_cast<std::size_t>(index % static_cast<std::int64_t>(keyCount));
}
std::int16_t toggleOfPress(std::int64_t index) {
    return static_cast<std::int16_t>((index + 1) % kToggleValues);
}

}  // namespace

std::vector<Key> demoKeys() {
    return {{5, 12}, {5, 1}, {5, 2}, {0, 16}, {5, 3}};
}

EncoderTiming demoTiming() {
    EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * kDemoHalfBitFactor;
    timing.burstWideningUs = kDemoBurstWideningUs;
    return timing;
}

VirtualRemote::VirtualRemote() : VirtualRemote(demoKeys(), demoTiming()) {}

VirtualRemote::VirtualRemote(std::vector<Key> keys, const EncoderTiming& timing,
                             std::int64_t firstPressNs, std::int64_t pressPeriodNs)
    : keys_(std::move(keys)), firstPressNs_(firstPressNs), pressPeriodNs_(pressPeriodNs) {
    // One press per key and toggle value, at index key * 2 + toggle.
    presses_.reserve(keys_.size() * kToggleValues);
    for (const Key& key : keys_) {
        for (std::int16_t ctr = 0; ctr < kToggleValues; ++ctr) {
            presses_.push_back(pressTimeline(Frame{ctr, key.adr, key.cmd}, timing));
        }
    }
}

std::int64_t VirtualRemote::pressTimeNs(std::int64_t index) const {
    return firstPressNs_ + index * pressPeriodNs_;
}

Frame VirtualRemote::frameOfPress(std::int64_t index) const {
    const Key& key = keys_[keyOfPress(index, keys_.size())];
    return Frame{toggleOfPress(index), key.adr, key.cmd};
}

std::int16_t VirtualRemote::levelAt(std::int64_t timeNs) const {
    return spanAt(timeNs).level;
}

VirtualRemote::Span VirtualRemote::spanAt(std::int64_t timeNs) const {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (keys_.empty() || pressPeriodNs_ <= 0) {
        return {kIdleLevel, std::numeric_limits<std::int64_t>::min(), kNever};
    }
    if (timeNs < firstPressNs_) {
        return {kIdleLevel, std::numeric_limits<std::int64_t>::min(), firstPressNs_};
    }
    const std::int64_t index = (timeNs - firstPressNs_) / pressPeriodNs_;
    const std::size_t pressIndex = keyOfPress(index, keys_.size()) * kToggleValues +
                                   static_cast<std::size_t>(toggleOfPress(index));
    const std::vector<portlines::Timeline::Segment>& segments = presses_[pressIndex].segments();
    const std::int64_t pressNs = pressTimeNs(index);
    const std::int64_t offsetNs = timeNs - pressNs;
    // The first segment that ends after the offset is the one that holds it.
    const auto segment = std::upper_bound(
        segments.begin(), segments.end(), offsetNs,
        [](std::int64_t t, const portlines::Timeline::Segment& s) { return t < s.endNs; });
    if (segment == segments.end()) {
        // Idle after the press's repeat until the next press (or, should the next press
        // begin before this one has ended, until then).
        const std::int64_t idleFromNs =
            segments.empty() ? pressNs : pressNs + segments.back().endNs;
        return {kIdleLevel, std::min(idleFromNs, timeNs), pressTimeNs(index + 1)};
    }
    return {segment->level, pressNs + segment->startNs,
            std::min(pressNs + segment->endNs, pressTimeNs(index + 1))};
}

portlines::OpenResult VirtualReceiver::open(const portlines::PortSettings&) {
    if (!started_) {
        started_ = true;
        startNs_ = time_.nowNs();
    }
    open_ = true;
    return portlines::OpenResult::Opened;
}

std::int16_t VirtualReceiver::dcd() {
    if (!open_) {
        return kIdleLevel;
    }
    const std::int64_t timeNs = time_.nowNs() - startNs_;
    if (timeNs < span_.startNs || timeNs >= span_.endNs) {
        span_ = remote_.spanAt(timeNs);
    }
    return span_.level;
}

}  // namespace demo
