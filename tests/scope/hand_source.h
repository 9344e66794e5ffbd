// SPDX-License-Identifier: MIT
// A live source for the scope's tests, fed by hand: each take hands over what was put in
// `pending`, with the known-until time, the losses and the failure set.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/level.h"
#include "reading/live_source.h"

namespace scope_test {

// A failure ends it with the levels pending.
class HandSource final : public reading::LiveSource {
public:
    void take(reading::LiveBlock& block, std::chrono::milliseconds) override {
        block.levels = pending;
        pending.clear();
        block.knownUntilNs = knownNs;
        block.dropped = droppedLevels;
        block.failure = failed;
        block.ended = ended || !failed.empty();
        ++takes;
    }
    void stop() override { stopped = true; }
    const capture::CaptureInfo& info() const override { return info_; }
    std::string droppedUnit() const override { return unit; }

    std::vector<capture::Level> pending;
    std::uint64_t droppedLevels = 0;
    std::int64_t knownNs = 0;
    std::string failed;
    bool ended = false;
    std::string unit = "levels";
    int takes = 0;
    bool stopped = false;

private:
    capture::CaptureInfo info_{"simulated", "hand", 1'000};
};

}  // namespace scope_test
