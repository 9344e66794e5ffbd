// SPDX-License-Identifier: MIT
// The scope's capture in memory: every level as one 8-byte word (its start and its kind), so
// that an hour of a busy line fits easily, with the level at a time found by binary search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "capture/level.h"

namespace scope {

// What the line showed during a stretch: a burst, no infrared, or nothing known because the
// capture lost those levels (a gap between one level's end and the next one's start).
enum class Kind : std::uint8_t { Burst = 0, Idle = 1, Lost = 2 };

class Trace {
public:
    static constexpr std::size_t kBytesPerLevel = sizeof(std::uint64_t);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The latest start a word can hold: about 73 years in nanoseconds.
    static constexpr std::int64_t kLatestStartNs = (std::int64_t{1} << 61) - 1;
    // Every this many levels, a word of the summary that long views search instead of the
    // levels themselves: a sixty-fourth more memory, and a search that stays in the cache.
    static constexpr std::size_t kBlockLevels = 64;

    // Appends levels in time order. A level that starts after the last one ended leaves a
    // Lost stretch between them; one that starts earlier is cut to begin at that end; one of
    // no length is left out; one equal to the last lengthens it.
    void append(const capture::Level& level);
    void append(std::span<const capture::Level> levels);
    // Marks [startNs, endNs) as lost, as a capture's dropped levels are.
    void appendLost(std::int64_t startNs, std::int64_t endNs);
    // A live line has stayed at the level after the last one up to untilNs: shown as that
    // level until the level itself is appended, which takes its place.
    void extendLive(std::int64_t untilNs);
    void clear();

    std::size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    std::int64_t startNs(std::size_t i) const { return static_cast<std::int64_t>(words_[i] >> 2); }
    std::int64_t endNs(std::size_t i) const {
        return i + 1 < words_.size() ? startNs(i + 1) : endNs_;
    }
    std::int64_t lengthNs(std::size_t i) const { return endNs(i) - startNs(i); }
    Kind kind(std::size_t i) const { return static_cast<Kind>(words_[i] & 3U); }
    // The start of the first level (0 when empty) and the end of the last.
    std::int64_t firstNs() const { return empty() ? 0 : startNs(0); }
    std::int64_t endNs() const { return endNs_; }
    // The Lost stretches, in time order, and their time summed.
    struct Gap {
        std::int64_t startNs;
        std::int64_t endNs;
    };
    const std::vector<Gap>& gaps() const { return gaps_; }
    std::int64_t lostNs() const { return lostNs_; }

    // The level that holds at timeNs: the last one starting at or before it, or npos
    // before the first level and at or after the end.
    std::size_t indexAt(std::int64_t timeNs) const;
    // The last level starting before timeNs, at or after `from` (npos if none does): the
    // step a walk along the pixel columns takes.
    std::size_t lastStartingBefore(std::int64_t timeNs, std::size_t from) const;

    // The last block (of kBlockLevels levels) whose first level starts before timeNs, at or
    // after block `from`; npos if none does.
    std::size_t lastBlockStartingBefore(std::int64_t timeNs, std::size_t from) const;
    std::size_t blocks() const { return blocks_.size(); }
    std::int64_t blockStartNs(std::size_t b) const {
        return static_cast<std::int64_t>(blocks_[b] >> 2);
    }

    // Gives back the room that growing left over, once a capture is complete.
    void compact();
    // Whether the other holds the same levels, lost stretches and end.
    bool sameLevels(const Trace& other) const {
        return endNs_ == other.endNs_ && words_ == other.words_;
    }

    // The levels as the capture library holds them (Lost stretches left out).
    std::vector<capture::Level> levels() const;
    std::size_t bytesHeld() const {
        return (words_.capacity() + blocks_.capacity()) * kBytesPerLevel;
    }

private:
    void push(std::int64_t startNs, std::int64_t endNs, Kind kind);
    void pushWord(std::uint64_t w);

    std::vector<std::uint64_t> words_;   // start << 2 | kind, in time order
    std::vector<std::uint64_t> blocks_;  // words_[0], words_[kBlockLevels], ...
    std::int64_t endNs_ = 0;
    std::int64_t lostNs_ = 0;
    std::vector<Gap> gaps_;
    bool provisional_ = false;  // the last word is extendLive's, not a level appended
    std::int64_t provisionalStartNs_ = 0;
};

Kind kindOf(std::int16_t level);

}  // namespace scope
