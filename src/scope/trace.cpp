// SPDX-License-Identifier: MIT
// The scope's capture in memory: levels packed into words and found by binary search.
#include "scope/trace.h"

#include <algorithm>

#include "portlines/levels.h"

namespace scope {

namespace {

std::uint64_t word(std::int64_t startNs, Kind kind) {
    return (static_cast<std::uint64_t>(startNs) << 2) | static_cast<std::uint64_t>(kind);
}

}  // namespace

Kind kindOf(std::int16_t level) {
    return level == portlines::kBurstLevel ? Kind::Burst : Kind::Idle;
}

void Trace::push(std::int64_t startNs, std::int64_t endNs, Kind kind) {
    if (provisional_) {
        provisional_ = false;
        endNs_ = provisionalStartNs_;
        words_.pop_back();
        if (words_.size() % kBlockLevels == 0) {
            blocks_.pop_back();
        }
    }
    startNs = std::clamp<std::int64_t>(startNs, 0, kLatestStartNs);
    endNs = std::clamp<std::int64_t>(endNs, 0, kLatestStartNs);
    if (!words_.empty()) {
        startNs = std::max(startNs, endNs_);
    }
    if (endNs <= startNs) {
        return;
    }
    if (!words_.empty() && startNs > endNs_) {
        // Nothing is known between the last level's end and this one's start.
        push(endNs_, startNs, Kind::Lost);
    }
    if (kind == Kind::Lost) {
        lostNs_ += endNs - startNs;
        if (!gaps_.empty() && gaps_.back().endNs == startNs) {
            gaps_.back().endNs = endNs;
        } else {
            gaps_.push_back({startNs, endNs});
        }
    }
    if (words_.empty() || this->kind(words_.size() - 1) != kind) {
        pushWord(word(startNs, kind));
    }
    endNs_ = endNs;
}

void Trace::pushWord(std::uint64_t w) {
    if (words_.size() % kBlockLevels == 0) {
        blocks_.push_back(w);
    }
    words_.push_back(w);
}

void Trace::compact() {
    words_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

std::size_t Trace::lastBlockStartingBefore(std::int64_t timeNs, std::size_t from) const {
    if (from >= blocks_.size() || timeNs <= static_cast<std::int64_t>(blocks_[from] >> 2)) {
        return npos;
    }
    const std::uint64_t key = word(std::min(timeNs, kLatestStartNs), Kind::Burst);
    std::size_t below = from;
    std::size_t step = 1;
    std::size_t above = below + step;
    while (above < blocks_.size() && blocks_[above] < key) {
        below = above;
        step *= 2;
        above = below + step;
    }
    above = std::min(above, blocks_.size());
    const auto after = std::lower_bound(blocks_.begin() + static_cast<std::ptrdiff_t>(below) + 1,
                                        blocks_.begin() + static_cast<std::ptrdiff_t>(above), key);
    return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

void Trace::append(const capture::Level& level) {
    if (level.lengthNs <= 0 || level.startNs > kLatestStartNs - level.lengthNs) {
        return;
    }
    push(level.startNs, level.startNs + level.lengthNs, kindOf(level.level));
}

void Trace::append(std::span<const capture::Level> levels) {
    for (const capture::Level& level : levels) {
        append(level);
    }
}

void Trace::appendLost(std::int64_t startNs, std::int64_t endNs) {
    push(startNs, endNs, Kind::Lost);
}

void Trace::extendLive(std::int64_t untilNs) {
    if (empty() || untilNs <= endNs_ || untilNs > kLatestStartNs) {
        return;
    }
    if (!provisional_) {
        const Kind last = kind(words_.size() - 1);
        if (last == Kind::Lost) {
            return;
        }
        provisional_ = true;
        provisionalStartNs_ = endNs_;
        pushWord(word(endNs_, last == Kind::Burst ? Kind::Idle : Kind::Burst));
    }
    endNs_ = untilNs;
}

void Trace::clear() {
    provisional_ = false;
    words_.clear();
    words_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    endNs_ = 0;
    lostNs_ = 0;
    gaps_.clear();
}

std::size_t Trace::indexAt(std::int64_t timeNs) const {
    if (empty() || timeNs < firstNs() || timeNs >= endNs_) {
        return npos;
    }
    return lastStartingBefore(timeNs + 1, 0);
}

std::size_t Trace::lastStartingBefore(std::int64_t timeNs, std::size_t from) const {
    if (from >= words_.size() || timeNs <= startNs(from)) {
        return npos;
    }
    if (timeNs > kLatestStartNs) {
        return words_.size() - 1;
    }
    // Words order as their starts do. A walk along the columns mostly moves a few levels at
    // a time: gallop from `from`, then search the last bracket, so that a step costs the log
    // of its own length and never of the capture's.
    const std::uint64_t key = word(timeNs, Kind::Burst);
    std::size_t below = from;  // starts before timeNs
    std::size_t step = 1;
    std::size_t above = below + step;
    while (above < words_.size() && words_[above] < key) {
        below = above;
        step *= 2;
        above = below + step;
    }
    above = std::min(above, words_.size());
    const auto after = std::lower_bound(words_.begin() + static_cast<std::ptrdiff_t>(below) + 1,
                                        words_.begin() + static_cast<std::ptrdiff_t>(above), key);
    return static_cast<std::size_t>(after - words_.begin()) - 1;
}

std::vector<capture::Level> Trace::levels() const {
    std::vector<capture::Level> out;
    out.reserve(words_.size());
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (kind(i) == Kind::Lost) {
            continue;
        }
        const std::int16_t level =
            kind(i) == Kind::Burst ? portlines::kBurstLevel : portlines::kIdleLevel;
        out.push_back({level, startNs(i), lengthNs(i)});
    }
    return out;
}

}  // namespace scope
