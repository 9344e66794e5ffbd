// SPDX-License-Identifier: MIT
// What every capture file writer shares.
#include "capture/file_output.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kUsPerSecond = 1'000'000;

}  // namespace

std::string secondsText(std::int64_t ns) {
    const std::int64_t us = ns / kNsPerUs;
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%06lld s", static_cast<long long>(us / kUsPerSecond),
                  static_cast<long long>(us % kUsPerSecond));
    return text;
}

std::int64_t roundedUs(std::int64_t ns) {
    constexpr std::int64_t kLatestUs = std::numeric_limits<std::int64_t>::max() / kNsPerUs;
    return std::min(ns / kNsPerUs + (ns % kNsPerUs >= kNsPerUs / 2 ? 1 : 0), kLatestUs);
}

FileOutput::FileOutput(const std::string& path, const WriteOptions& options)
    : file_(path), options_(options) {}

void FileOutput::append(const Level& level) {
    stopIfAsked();
    if (level.lengthNs <= 0) {
        return;  // nothing of the line to write
    }
    if (level.startNs < endNs_) {
        throw std::invalid_argument(path() + ": a level at " + secondsText(level.startNs) +
                                    " begins before the one before it ends, at " +
                                    secondsText(endNs_));
    }
    std::int64_t endNs = 0;
    if (__builtin_add_overflow(level.startNs, level.lengthNs, &endNs)) {
        throw CannotHold(path() + ": a level at " + secondsText(level.startNs) +
                         " lasts beyond the latest time a capture can hold (2^63 ns)");
    }
    if (level.startNs > endNs_) {
        writeLost(endNs_, level.startNs);
    }
    writeLevel(level);
    endNs_ = endNs;
}

void FileOutput::commit() {
    stopIfAsked();
    finish();
    stopIfAsked();
    file_.commit();
}

void FileOutput::writeLost(std::int64_t startNs, std::int64_t endNs) {
    if (options_.fillLost) {
        writeLevel(Level{portlines::kIdleLevel, startNs, endNs - startNs});
        return;
    }
    throw LostStretch(path() + ": the capture lost " + secondsText(endNs - startNs) + " at " +
                          secondsText(startNs) + ", which " + formatName() +
                          " cannot mark: save it as a VCD, which marks it, or fill the lost "
                          "stretches with idle",
                      startNs, endNs - startNs);
}

void FileOutput::stopIfAsked() const {
    if (options_.stop != nullptr && options_.stop->load(std::memory_order_relaxed)) {
        throw Stopped(path() +
                      ": the write was stopped before its end; the file was left as "
                      "it was");
    }
}

}  // namespace capture
