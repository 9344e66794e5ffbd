// SPDX-License-Identifier: MIT
// What every frame reader shares: whether a level is within its tolerance of its nominal
// length, a cursor that walks bursts and spaces without ever passing the end, the bits read
// in a row, and the scope's fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/decoder.h"
#include "protocols/frame.h"

namespace protocols {

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kPercent = 100;

constexpr bool fits(std::int64_t lengthNs, std::int64_t nominalNs, Tolerance tolerance) {
    const std::int64_t slackNs = nominalNs * tolerance.percent / kPercent + tolerance.wideningNs;
    return lengthNs >= nominalNs - slackNs && lengthNs <= nominalNs + slackNs;
}

// The same for a burst and the space after it together, whose sum widening leaves alone.
constexpr bool periodFits(std::int64_t periodNs, std::int64_t nominalNs, Tolerance tolerance) {
    return fits(periodNs, nominalNs, Tolerance{tolerance.percent, 0});
}

// Walks the levels from a frame's first burst; every step checks the level and the end.
class LevelCursor {
public:
    LevelCursor(std::span<const capture::Level> levels, std::size_t first)
        : levels_(levels), next_(first) {}

    // The next level if it is a burst (a space), and moves past it; nothing otherwise.
    const capture::Level* burst() { return take(portlines::kBurstLevel); }
    const capture::Level* space() { return take(portlines::kIdleLevel); }

    // The next level without moving; nothing at the end.
    const capture::Level* peek() const {
        return next_ < levels_.size() ? &levels_[next_] : nullptr;
    }
    bool atEnd() const { return next_ >= levels_.size(); }
    std::size_t index() const { return next_; }

private:
    const capture::Level* take(std::int16_t level) {
        if (next_ >= levels_.size() || levels_[next_].level != level) {
            return nullptr;
        }
        return &levels_[next_++];
    }

    std::span<const capture::Level> levels_;
    std::size_t next_;
};

constexpr std::int64_t endOf(const capture::Level& level) {
    return level.startNs + level.lengthNs;
}

// A bit on the scope's first row.
inline void addBit(Frame& frame, std::int64_t startNs, std::int64_t endNs, std::uint32_t bit) {
    frame.fields.push_back(Field{bit != 0 ? "1" : "0", startNs, endNs, bit, 0});
}

// A field on the scope's second row.
inline void addField(Frame& frame, std::string name, std::int64_t startNs, std::int64_t endNs,
                     std::uint32_t value) {
    frame.fields.push_back(Field{std::move(name), startNs, endNs, value, 1});
}

// The fields in the order they were sent, as the scope draws them (most readers add them in
// that order already).
inline void sortFields(Frame& frame) {
    const auto earlier = [](const Field& a, const Field& b) { return a.startNs < b.startNs; };
    if (!std::is_sorted(frame.fields.begin(), frame.fields.end(), earlier)) {
        std::stable_sort(frame.fields.begin(), frame.fields.end(), earlier);
    }
}

// Bits read in a row, the first one sent in bit 0, with where each one starts; edgesNs[count]
// is where the last one ends.
struct BitRun {
    static constexpr int kMaxBits = 64;
    std::uint64_t value = 0;
    int count = 0;
    std::array<std::int64_t, kMaxBits + 1> edgesNs{};

    constexpr std::int64_t edgeNs(int bit) const { return edgesNs[static_cast<std::size_t>(bit)]; }
    // The next bit, over startNs to endNs; false when the run is full.
    constexpr bool add(std::uint64_t bit, std::int64_t startNs, std::int64_t endNs) {
        if (count >= kMaxBits) {
            return false;
        }
        value |= bit << count;
        edgesNs[static_cast<std::size_t>(count)] = startNs;
        edgesNs[static_cast<std::size_t>(count) + 1] = endNs;
        ++count;
        return true;
    }
};

}  // namespace protocols
