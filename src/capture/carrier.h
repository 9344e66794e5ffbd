// SPDX-License-Identifier: MIT
// Captures with the carrier still in them: the 30-56 kHz pulses inside each burst merged into
// one burst, and the carrier measured (frequency, duty cycle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/level.h"
#include "capture/level_builder.h"
#include "portlines/levels.h"

namespace capture {

// A level this short is a part of a carrier period: a 30 kHz carrier's period is 33 us and no
// protocol's burst or pause is shorter than 100 us.
constexpr std::int64_t kLongestCarrierPartNs = 40'000;
// Fewer pulses than this between two longer levels are noise, not a carrier.
constexpr std::int64_t kFewestCarrierPulses = 4;
// Levels held before the line's resting level is known from its first carrier burst.
constexpr std::size_t kCarrierLookaheadLevels = 4096;

struct CarrierReport {
    bool present = false;     // at least one burst was merged from carrier pulses
    double frequencyHz = 0;   // over every merged burst
    double dutyCycle = 0;     // the share of a carrier period at the burst's level, 0 to 1
    std::int64_t bursts = 0;  // bursts merged
    bool inverted = false;    // the line rested at 0: levels turned over so that bursts read 0
};

// The merging, for a reader that is handed the levels one block after another: each run of
// carrier pulses becomes one burst. The burst's level is the one opposite the longer levels
// around the run (the line's resting level), whichever way the capture's pulses point; when
// the line rests at 0, every level is turned over so that bursts read
// portlines::kBurstLevel. Levels are held until that is known (the first carrier burst), or
// until kCarrierLookaheadLevels are held; at most that many are held.
class CarrierMerging {
public:
    // Levels in time order.
    void push(const Level& level);
    // The capture has ended: the last run is decided and the last level complete.
    void finish();
    // Moves up to `max` of the levels ready to the end of `out`; gives how many.
    std::size_t take(std::vector<Level>& out, std::size_t max);
    // Levels that take() would give now.
    std::size_t ready() const { return decided_ ? out_.ready() : 0; }
    bool finished() const { return finished_; }

    // The carrier so far; whole once finished.
    const CarrierReport& report() const { return report_; }

private:
    // One level of the capture's two in a run of short levels.
    struct Pulses {
        std::int64_t count = 0;
        std::int64_t firstStartNs = 0;
        std::int64_t lastStartNs = 0;
        std::int64_t lastLengthNs = 0;
        std::int64_t lengthsButLastNs = 0;
    };

    void addToRun(const Level& level);
    void closeRun(const Level* next);
    void mergeRun(std::int16_t burst, const Pulses& pulses, const Level* next);
    void changeTo(std::int16_t level, std::int64_t atNs);
    void decideByLookahead();

    static constexpr std::size_t kStoredParts = 2 * kFewestCarrierPulses + 1;

    LevelBuilder out_;
    bool finished_ = false;
    bool decided_ = false;

    std::vector<Level> run_;  // the run's first levels, passed on as they are if no carrier
    std::int64_t runLevels_ = 0;
    std::int16_t runLastLevel_ = portlines::kIdleLevel;
    std::int64_t runEndNs_ = 0;
    Pulses pulses_[2];
    std::optional<Level> lastLong_;
    std::optional<std::int64_t> lastChangeNs_;
    std::int64_t endNs_ = 0;

    std::int64_t periods_ = 0;
    std::int64_t spanNs_ = 0;
    std::int64_t onNs_ = 0;
    CarrierReport report_;
};

// The same as a stream: reads a stream and hands on its levels merged. Held in bounded
// memory.
class CarrierMerger : public LevelStream {
public:
    explicit CarrierMerger(LevelStream& source) : source_(source) {}

    bool read(std::vector<Level>& out, std::size_t max) override;
    const CaptureInfo& info() const override { return source_.info(); }

    // The carrier so far; whole once read() has returned false.
    const CarrierReport& report() const { return merging_.report(); }

private:
    static constexpr std::size_t kBlockLevels = 4096;

    LevelStream& source_;
    std::vector<Level> input_;
    CarrierMerging merging_;
};

}  // namespace capture
