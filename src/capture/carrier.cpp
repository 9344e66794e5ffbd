// SPDX-License-Identifier: MIT
// Carrier pulses merged into bursts, and the carrier measured.
#include "capture/carrier.h"

#include <algorithm>

#include "portlines/levels.h"

namespace capture {

namespace {

constexpr double kNsPerSecond = 1e9;

std::int16_t other(std::int16_t level) {
    return level == portlines::kBurstLevel ? portlines::kIdleLevel : portlines::kBurstLevel;
}

}  // namespace

void CarrierMerging::push(const Level& level) {
    if (finished_) {
        return;
    }
    endNs_ = level.startNs + level.lengthNs;
    if (level.lengthNs <= kLongestCarrierPartNs) {
        addToRun(level);
    } else {
        closeRun(&level);
        changeTo(level.level, level.startNs);
        lastLong_ = level;
    }
    decideByLookahead();
}

void CarrierMerging::finish() {
    if (finished_) {
        return;
    }
    closeRun(nullptr);
    out_.finish(std::max(endNs_, lastChangeNs_.value_or(0)));
    finished_ = true;
    decided_ = true;
}

void CarrierMerging::decideByLookahead() {
    if (!decided_ && out_.ready() >= kCarrierLookaheadLevels) {
        decided_ = true;  // no carrier in the first levels: they stand as they are
    }
}

std::size_t CarrierMerging::take(std::vector<Level>& out, std::size_t max) {
    if (!decided_) {
        return 0;
    }
    const std::size_t first = out.size();
    const std::size_t taken = out_.take(out, max);
    if (report_.inverted) {
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i].level = other(out[i].level);
        }
    }
    return taken;
}

bool CarrierMerger::read(std::vector<Level>& out, std::size_t max) {
    while (!merging_.finished() && merging_.ready() < max) {
        input_.clear();
        if (!source_.read(input_, kBlockLevels)) {
            merging_.finish();
            break;
        }
        for (const Level& level : input_) {
            merging_.push(level);
        }
    }
    return merging_.take(out, max) > 0;
}

void CarrierMerging::addToRun(const Level& level) {
    const std::size_t value = level.level == portlines::kBurstLevel ? 0 : 1;
    Pulses& pulses = pulses_[value];
    if (runLevels_ > 0 && level.level == runLastLevel_) {
        // Two short levels of one value in a row are one.
        pulses.lastLengthNs += level.lengthNs;
        if (static_cast<std::int64_t>(run_.size()) == runLevels_) {
            run_.back().lengthNs += level.lengthNs;
        }
        runEndNs_ = level.startNs + level.lengthNs;
        return;
    }
    if (pulses.count == 0) {
        pulses.firstStartNs = level.startNs;
    } else {
        pulses.lengthsButLastNs += pulses.lastLengthNs;
    }
    ++pulses.count;
    pulses.lastStartNs = level.startNs;
    pulses.lastLengthNs = level.lengthNs;
    if (run_.size() < kStoredParts) {
        run_.push_back(level);
    }
    ++runLevels_;
    runLastLevel_ = level.level;
    runEndNs_ = level.startNs + level.lengthNs;
}

void CarrierMerging::closeRun(const Level* next) {
    if (runLevels_ == 0) {
        return;
    }
    // The burst is the level opposite the line's rest around the run.
    std::int16_t burst = portlines::kBurstLevel;
    if (lastLong_) {
        burst = other(lastLong_->level);
    } else if (next != nullptr) {
        burst = other(next->level);
    }
    const Pulses& pulses = pulses_[burst == portlines::kBurstLevel ? 0 : 1];
    if (pulses.count >= kFewestCarrierPulses) {
        mergeRun(burst, pulses, next);
    } else {
        // Noise between two longer levels: as captured. A run this short is stored whole.
        for (const Level& level : run_) {
            changeTo(level.level, level.startNs);
        }
    }
    run_.clear();
    runLevels_ = 0;
    pulses_[0] = Pulses{};
    pulses_[1] = Pulses{};
}

void CarrierMerging::mergeRun(std::int16_t burst, const Pulses& pulses, const Level* next) {
    const std::int64_t spanNs = pulses.lastStartNs - pulses.firstStartNs;
    const std::int64_t periodNs = spanNs / (pulses.count - 1);
    // The burst lasts to the end of its last carrier period, not only of its last pulse;
    // never past half of the pause after it.
    std::int64_t endNs = pulses.lastStartNs + std::max(periodNs, pulses.lastLengthNs);
    const std::int64_t limitNs = next != nullptr ? next->startNs + next->lengthNs / 2 : runEndNs_;
    endNs = std::min(endNs, std::max(limitNs, pulses.lastStartNs + pulses.lastLengthNs));
    changeTo(burst, pulses.firstStartNs);
    if (next == nullptr || next->level != burst) {
        changeTo(other(burst), endNs);
    }  // else the burst goes on into the longer one after it

    if (!report_.present && !decided_) {
        // The first carrier burst tells where the line rests; once levels have been handed
        // on, their sense stays.
        report_.inverted = other(burst) == portlines::kBurstLevel;
        decided_ = true;
    }
    report_.present = true;
    ++report_.bursts;
    periods_ += pulses.count - 1;
    spanNs_ += spanNs;
    onNs_ += pulses.lengthsButLastNs;
    if (spanNs_ > 0) {
        report_.frequencyHz =
            static_cast<double>(periods_) * kNsPerSecond / static_cast<double>(spanNs_);
        report_.dutyCycle = static_cast<double>(onNs_) / static_cast<double>(spanNs_);
    }
}

void CarrierMerging::changeTo(std::int16_t level, std::int64_t atNs) {
    // A merged burst may reach into the pause after it: later changes never go back.
    if (lastChangeNs_) {
        atNs = std::max(atNs, *lastChangeNs_);
    }
    out_.change(level, atNs);
    lastChangeNs_ = atNs;
}

}  // namespace capture
