// SPDX-License-Identifier: MIT
// The key-press search: levels in, in time order, from any source; each key press out as
// soon as its last frame is over. It turns an inverted line the right way up, merges a
// carrier into bursts, tries the protocols at each burst and groups the frames of a press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "protocols/frame.h"
#include "protocols/protocols.h"

namespace protocols {

// A level that lasts this long is the line at rest: it tells which level is idle.
inline constexpr std::int64_t kRestProofNs = 50'000'000;
// A frame is tried once the line has been quiet this long after its first burst (longer
// than any quiet stretch inside a frame of the known protocols), so that every reader sees
// the whole frame; or, on a line that never rests, once this many levels follow the burst
// (more than any reader looks at), which keeps the memory bounded.
inline constexpr std::int64_t kFrameGapNs = 20'000'000;
inline constexpr std::size_t kMostLevelsRead = 1'024;
// A frame repeats the one before when it starts no sooner than this share of the protocol's
// repeat period after it (after its end, for a row whose repeats follow a fixed gap), and no
// later than the period stretched by the remote's clock tolerance that the row's reader takes
// (latestRepeatNs): that moment is also the earliest at which a press is known to be over, so
// the press comes out then.
inline constexpr double kEarliestRepeat = 0.75;
// A receiver's delay differs a little from burst to burst, which moves a frame's start.
inline constexpr std::int64_t kRepeatSlackNs = 500'000;
// A protocol without a repeat period (the unknown signal's summary): a frame repeats the one
// before when its summary is the same and it starts less than this after the other's end
// (longer than the quiet between the frames of a held key in every protocol known here,
// short enough that the press still comes out within 150 ms of its end).
inline constexpr std::int64_t kUnknownRepeatGapNs = 100'000'000;
// An unknown signal is a key press only when it looks like a remote's: a leader, or at
// least this many bits of one coding. Stray light (a lamp, a far remote's fragments) makes
// short runs of bursts that the summary would otherwise give as presses.
inline constexpr std::size_t kFewestUnknownBits = 8;
// A key press keeps at most this many of its frames (some two minutes of a held key) and
// error marks; its repeats count them all.
inline constexpr std::size_t kMaxFramesKept = 1'000;
inline constexpr std::size_t kMaxErrorsKept = 1'000;

struct SearchCounts {
    std::uint64_t rawLevels = 0;  // as pushed
    std::uint64_t levels = 0;     // after the carrier is merged: what the protocols read
    std::uint64_t frames = 0;
    std::uint64_t keyPresses = 0;
    std::int64_t endNs = 0;  // how far the line is known
};

// The latest start of a held key's next frame after the one before began (after it ended,
// for a row whose repeats follow a fixed gap): the row's repeat period stretched by its clock
// tolerance, plus the receiver's slack (0 without a repeat period).
std::int64_t latestRepeatNs(const Protocol& protocol);

// Frames of one press: the same protocol and fields (toggle, extra and an unknown signal's
// summary too), each starting within the repeat window of the one before (see above); a
// repeat code (NEC's) counts as a repeat of the press before it and makes no press of its
// own when there is none. A press is `valid` only when every frame of it is. An unknown
// signal without a leader and with fewer than kFewestUnknownBits bits is passed over.
//
// Levels pushed are read as they are: a capture that still holds its carrier goes through
// capture::CarrierMerger first (findKeyPresses does so).
class KeyPressSearch {
public:
    explicit KeyPressSearch(std::span<const Protocol> protocols = knownProtocols());

    // Levels in time order, as a stream gives them.
    void push(const capture::Level& level);
    void push(std::span<const capture::Level> levels);
    // The line has stayed at the level after the last one pushed up to nowNs (a live source
    // while the line rests): frames and key presses that this ends come out now.
    void advanceTo(std::int64_t nowNs);
    // The stream has ended: whatever is left is decided.
    void finish();

    // The key presses finished since the last call, in time order.
    std::vector<KeyPress> takeKeyPresses();
    // Keep the levels as the protocols read them (the right way up, carrier merged), for
    // takeLevels(); off by default.
    void keepLevels(bool on) { keepLevels_ = on; }
    std::vector<capture::Level> takeLevels();

    // Nothing until the idle level is known; then whether the line was turned.
    std::optional<bool> inverted() const { return inverted_; }
    const SearchCounts& counts() const { return counts_; }

private:
    void decidePolarity(bool inverted);
    void decidePolarityByTime();
    void pushOriented(capture::Level level);
    void pushMerged(const capture::Level& level);
    void pump();
    bool ready(std::size_t index) const;
    void tryAt(std::size_t index);
    void takeFrame(Frame frame, const Protocol& protocol);
    bool repeats(const Frame& frame, const Protocol& protocol) const;
    std::int64_t pressDeadlineNs() const;
    std::int64_t nextBurstEarliestNs() const;
    void closePress();
    void trim();
    std::int64_t mergedEndNs() const;
    std::size_t mergedEnd() const { return base_ + (levels_.size() - head_); }
    const capture::Level& level(std::size_t index) const { return levels_[head_ + index - base_]; }

    std::span<const Protocol> protocols_;
    SearchCounts counts_;
    bool finished_ = false;

    // Before the idle level is known, the levels wait here.
    std::optional<bool> inverted_;
    std::vector<capture::Level> undecided_;
    bool anyRaw_ = false;
    std::int16_t lastRawLevel_ = 0;
    std::int64_t lastRawEndNs_ = 0;

    // The levels the protocols read, from kLevelsBeforeFrame before the next burst to try;
    // levels_[head_] is level number base_ of the stream, and those before it are done with
    // (they move out once there are enough of them, each level at most once on average).
    std::vector<capture::Level> levels_;
    std::size_t head_ = 0;
    std::size_t base_ = 0;
    std::size_t cursor_ = 0;   // the next level to look at, as a number in the stream
    std::size_t lastGap_ = 0;  // the last level of quiet line kFrameGapNs long (0: none yet)
    std::int64_t knownEndNs_ = 0;
    bool keepLevels_ = false;
    std::vector<capture::Level> keptLevels_;

    // The press that the next frame may still repeat, and the row that read it (a repeat
    // code repeats a press of its own row: NEC's, whether the press is NEC or NECext).
    std::optional<KeyPress> open_;
    const Protocol* openRow_ = nullptr;
    std::int64_t lastFrameStartNs_ = 0;
    std::int64_t lastFrameEndNs_ = 0;
    std::vector<KeyPress> finishedPresses_;
};

// Every key press of a whole capture, its carrier merged first, the levels read through the
// merger in blocks of this many as tarvik-decode reads a file.
inline constexpr std::size_t kFileBlockLevels = 4'096;
std::vector<KeyPress> findKeyPresses(std::span<const capture::Level> levels,
                                     std::span<const Protocol> protocols = knownProtocols(),
                                     std::size_t blockLevels = kFileBlockLevels);

}  // namespace protocols
