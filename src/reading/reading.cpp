// SPDX-License-Identifier: MIT
// The reading: the merging and the search one after the other, and the summary kept with
// them.
#include "reading/reading.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace reading {

namespace {

constexpr double kHzPerKhz = 1e3;
constexpr double kPercent = 100.0;

}  // namespace

Reading::Reading(const Setup& setup) : setup_(setup) {
    search_.keepLevels(setup.keepDecoded);
}

bool Reading::readBlock(capture::LevelStream& stream, std::vector<capture::Level>& recorded,
                        std::size_t maxLevels) {
    recorded.clear();
    if (finished_) {
        return false;
    }
    const bool more = stream.read(recorded, maxLevels);
    add(recorded);
    if (!more) {
        finish();
    }
    return more;
}

bool Reading::readBlock(LiveSource& source, LiveBlock& block, std::chrono::milliseconds wait) {
    if (finished_) {
        block.levels.clear();
        return false;
    }
    source.take(block, wait);
    add(block.levels);
    advanceTo(block.knownUntilNs);
    summary_.dropped = block.dropped;
    summary_.droppedUnit = source.droppedUnit();
    summary_.failure = block.failure;
    if (block.ended) {
        finish();
    }
    return !block.ended;
}

void Reading::add(std::span<const capture::Level> recorded) {
    if (finished_) {
        return;
    }
    summary_.recordedLevels += recorded.size();
    if (!setup_.carrierPossible) {
        pass(recorded);
        return;
    }
    for (const capture::Level& level : recorded) {
        merging_.push(level);
    }
    merged_.clear();
    merging_.take(merged_, SIZE_MAX);
    pass(merged_);
}

void Reading::advanceTo(std::int64_t nowNs) {
    if (finished_) {
        return;
    }
    search_.advanceTo(nowNs);
    summary_.endNs = std::max(summary_.endNs, nowNs);
    update();
}

void Reading::finish() {
    if (finished_) {
        return;
    }
    if (setup_.carrierPossible) {
        merging_.finish();
        merged_.clear();
        merging_.take(merged_, SIZE_MAX);
        search_.push(merged_);
    }
    search_.finish();
    finished_ = true;
    update();
}

void Reading::pass(std::span<const capture::Level> levels) {
    search_.push(levels);
    update();
}

void Reading::update() {
    const protocols::SearchCounts& counts = search_.counts();
    summary_.levels = counts.levels;
    summary_.frames = counts.frames;
    summary_.presses = counts.keyPresses;
    summary_.endNs = std::max(summary_.endNs, counts.endNs);
    summary_.carrier = merging_.report();
    if (summary_.carrier.inverted) {
        summary_.turned = true;  // turned by the merging: the search sees it upright
    } else if (search_.inverted()) {
        summary_.turned = *search_.inverted();
    }
}

std::vector<capture::Level> Reading::takeDecoded() {
    return search_.takeLevels();
}

std::vector<protocols::KeyPress> Reading::takePresses() {
    return search_.takeKeyPresses();
}

std::vector<protocols::KeyPress> keyPressesOf(std::span<const capture::Level> recorded) {
    Reading reading;
    reading.add(recorded);
    reading.finish();
    return reading.takePresses();
}

std::string pressTimeText(std::int64_t timeNs) {
    constexpr std::int64_t kNsPerMs = 1'000'000;
    constexpr std::int64_t kMsPerSecond = 1'000;
    const std::int64_t magnitude = timeNs < 0 ? -timeNs : timeNs;
    const std::int64_t ms = (magnitude + kNsPerMs / 2) / kNsPerMs;
    char text[40];
    std::snprintf(text, sizeof(text), "%s%lld.%03lld s", timeNs < 0 && ms > 0 ? "-" : "",
                  static_cast<long long>(ms / kMsPerSecond),
                  static_cast<long long>(ms % kMsPerSecond));
    return text;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string carrierText(const capture::CarrierReport& carrier) {
    if (!carrier.present) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "carrier %.1f kHz at %.0f %% duty merged",
                  carrier.frequencyHz / kHzPerKhz, carrier.dutyCycle * kPercent);
    return text;
}

}  // namespace reading
