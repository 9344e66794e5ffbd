// SPDX-License-Identifier: MIT
// Lines for the simulated port that are computed rather than laid out: one that holds a
// level for ever, one that switches once, and one that never rests.
#pragma once

#include <cstdint>

#include "portlines/levels.h"
#include "portlines/timeline.h"

namespace tarvik_test {

// A line that holds one level for ever.
class ConstantLine final : public portlines::LevelSource {
public:
    explicit ConstantLine(std::int16_t level) : level_(level) {}
    std::int16_t levelAt(std::int64_t /*timeNs*/) const override { return level_; }

private:
    std::int16_t level_;
};

// A line at one level until switchNs, at the other from then on.
class SwitchingLine final : public portlines::LevelSource {
public:
    SwitchingLine(std::int16_t before, std::int64_t switchNs, std::int16_t after)
        : before_(before), switchNs_(switchNs), after_(after) {}
    std::int16_t levelAt(std::int64_t timeNs) const override {
        return timeNs < switchNs_ ? before_ : after_;
    }

private:
    std::int16_t before_;
    std::int64_t switchNs_;
    std::int16_t after_;
};

// A line that never rests: idle for one period, then a burst for one, and so on for ever.
class TogglingLine final : public portlines::LevelSource {
public:
    explicit TogglingLine(std::int64_t periodNs) : periodNs_(periodNs) {}
    std::int16_t levelAt(std::int64_t timeNs) const override {
        return (timeNs / periodNs_) % 2 == 0 ? portlines::kIdleLevel : portlines::kBurstLevel;
    }

private:
    std::int64_t periodNs_;
};

}  // namespace tarvik_test
