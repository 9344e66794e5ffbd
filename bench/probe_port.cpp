// SPDX-License-Identifier: MIT
// The measuring Port: two monotonic clock reads around every call, folded into running
// maxima and counts, so that a long recording needs no memory per call.
#include "probe_port.h"

#include <algorithm>

#include "support/clock.h"

namespace bench {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;

using tarvik_test::monotonicNs;

}  // namespace

void ProbePort::startWindow() {
    window_ = ProbeWindow{};
    window_.firstLongStalls.reserve(ProbeWindow::kKeptLongStalls);
    windowStartNs_ = monotonicNs();
    lastEndNs_ = -1;
    lastPollEndNs_ = -1;
    requestedSincePollNs_ = 0;
}

std::int64_t ProbePort::enter() {
    const std::int64_t startNs = monotonicNs();
    if (lastEndNs_ >= 0) {
        const std::int64_t gapNs = startNs - lastEndNs_;
        window_.maxGapNs = std::max(window_.maxGapNs, gapNs);
        noteStall(lastEndNs_, gapNs);
    }
    return startNs;
}

void ProbePort::leave(std::int64_t startNs, std::int64_t requestedNs, bool isPoll) {
    const std::int64_t endNs = monotonicNs();
    const std::int64_t excessNs = endNs - startNs - requestedNs;
    window_.maxExcessNs = std::max(window_.maxExcessNs, excessNs);
    noteStall(startNs, excessNs);
    ++window_.calls;
    requestedSincePollNs_ += requestedNs;
    if (isPoll) {
        if (window_.firstPollNs < 0) {
            window_.firstPollNs = startNs;
        }
        if (lastPollEndNs_ >= 0) {
            window_.maxPollGapNs =
                std::max(window_.maxPollGapNs, endNs - lastPollEndNs_ - requestedSincePollNs_);
        }
        lastPollEndNs_ = endNs;
        requestedSincePollNs_ = 0;
    }
    lastEndNs_ = endNs;
}

void ProbePort::noteStall(std::int64_t atNs, std::int64_t lengthNs) {
    if (lengthNs <= ProbeWindow::kStallNs) {
        return;
    }
    ++window_.stalls;
    if (lengthNs > ProbeWindow::kLongStallNs) {
        ++window_.longStalls;
        if (window_.firstLongStalls.size() < ProbeWindow::kKeptLongStalls) {
            window_.firstLongStalls.push_back({atNs - windowStartNs_, lengthNs});
        }
    }
}

std::int16_t ProbePort::DCD() {
    const std::int64_t startNs = enter();
    const std::int16_t level = inner().DCD();
    leave(startNs, 0, true);
    return level;
}

void ProbePort::TIMEINIT() {
    const std::int64_t startNs = enter();
    inner().TIMEINIT();
    leave(startNs, 0, false);
}

std::int32_t ProbePort::TIMEREAD() {
    const std::int64_t startNs = enter();
    const std::int32_t units = inner().TIMEREAD();
    leave(startNs, 0, false);
    return units;
}

void ProbePort::TIMEINITUS() {
    const std::int64_t startNs = enter();
    inner().TIMEINITUS();
    leave(startNs, 0, false);
}

std::int32_t ProbePort::TIMEREADUS() {
    const std::int64_t startNs = enter();
    const std::int32_t us = inner().TIMEREADUS();
    leave(startNs, 0, false);
    return us;
}

void ProbePort::DELAYUS(std::int32_t us) {
    const std::int64_t startNs = enter();
    inner().DELAYUS(us);
    leave(startNs, static_cast<std::int64_t>(us) * kNsPerUs, false);
}

void ProbePort::REALTIME(std::int16_t on) {
    // Switching the scheduling is a system call before or after the timed loops; it is not
    // measured, and the gap after it is counted from its end.
    const std::int64_t startNs = monotonicNs();
    if (realTimePassed_) {
        inner().REALTIME(on);
    }
    const std::int64_t endNs = monotonicNs();
    window_.maxRealTimeNs = std::max(window_.maxRealTimeNs, endNs - startNs);
    if (lastEndNs_ >= 0) {
        lastEndNs_ = endNs;
    }
}

}  // namespace bench
