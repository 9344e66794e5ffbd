// SPDX-License-Identifier: MIT
// The key-press search, one stage after the other: the line the right way up, the carrier
// merged, a frame tried at each burst once enough of the line is known, frames grouped.
#include "protocols/key_presses.h"

#include <algorithm>
#include <utility>

#include "capture/carrier.h"
#include "portlines/levels.h"

namespace protocols {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

// Levels that wait for the idle level to be known, at most: then the level the line spent
// more time at is taken as idle.
constexpr std::size_t kMaxUndecidedLevels = 10'000;
// The buffer keeps the levels already looked at until there are this many.
constexpr std::size_t kTrimLevels = 4'096;

std::int16_t opposite(std::int16_t level) {
    return level == kIdleLevel ? kBurstLevel : kIdleLevel;
}

bool sameKey(const KeyPress& press, const Frame& frame) {
    return press.protocol == frame.protocol && press.toggle == frame.toggle &&
           press.address == frame.address && press.command == frame.command &&
           press.extra == frame.extra && press.frames.front().summary == frame.summary;
}

// An unknown signal with a leader, or with enough bits to be a code.
bool remoteLike(const Frame& frame) {
    if (frame.protocol != "unknown") {
        return true;
    }
    std::size_t bits = 0;
    for (const Field& field : frame.fields) {
        if (field.row == 1 && field.name == "leader") {
            return true;
        }
        bits += field.row == 0 ? 1 : 0;
    }
    return bits >= kFewestUnknownBits;
}

KeyPress pressOf(Frame frame) {
    KeyPress press;
    press.protocol = frame.protocol;
    press.startNs = frame.startNs;
    press.endNs = frame.endNs;
    press.toggle = frame.toggle;
    press.address = frame.address;
    press.command = frame.command;
    press.extra = frame.extra;
    press.valid = frame.valid;
    press.errors = frame.errors;
    press.frames.push_back(std::move(frame));
    return press;
}

}  // namespace

KeyPressSearch::KeyPressSearch(std::span<const Protocol> protocols) : protocols_(protocols) {}

void KeyPressSearch::push(std::span<const capture::Level> levels) {
    for (const capture::Level& level : levels) {
        push(level);
    }
}

void KeyPressSearch::push(const capture::Level& level) {
    if (finished_ || level.lengthNs <= 0) {
        return;
    }
    ++counts_.rawLevels;
    anyRaw_ = true;
    lastRawLevel_ = level.level;
    lastRawEndNs_ = level.startNs + level.lengthNs;
    counts_.endNs = std::max(counts_.endNs, lastRawEndNs_);
    if (inverted_) {
        pushOriented(level);
        pump();
        return;
    }
    undecided_.push_back(level);
    if (level.lengthNs >= kRestProofNs) {
        decidePolarity(level.level != kIdleLevel);
    } else if (undecided_.size() >= kMaxUndecidedLevels) {
        decidePolarityByTime();
    }
}

void KeyPressSearch::advanceTo(std::int64_t nowNs) {
    if (finished_ || !anyRaw_ || nowNs <= lastRawEndNs_) {
        return;
    }
    counts_.endNs = std::max(counts_.endNs, nowNs);
    if (!inverted_) {
        // The level in progress, the one after the last pushed, may already prove the rest.
        if (nowNs - lastRawEndNs_ >= kRestProofNs) {
            decidePolarity(opposite(lastRawLevel_) != kIdleLevel);
        } else {
            return;
        }
    }
    knownEndNs_ = std::max(knownEndNs_, nowNs);
    pump();
}

void KeyPressSearch::finish() {
    if (finished_) {
        return;
    }
    if (!inverted_) {
        decidePolarityByTime();
    }
    finished_ = true;
    pump();
    closePress();
}

void KeyPressSearch::decidePolarity(bool inverted) {
    inverted_ = inverted;
    std::vector<capture::Level> waiting;
    waiting.swap(undecided_);
    // One level at a time, as if they had come after the decision: the readers see what
    // they would have seen then, wherever the decision fell.
    for (const capture::Level& level : waiting) {
        pushOriented(level);
        pump();
    }
    pump();
}

void KeyPressSearch::decidePolarityByTime() {
    std::int64_t idleNs = 0;
    std::int64_t burstNs = 0;
    for (const capture::Level& level : undecided_) {
        (level.level == kIdleLevel ? idleNs : burstNs) += level.lengthNs;
    }
    decidePolarity(burstNs > idleNs);
}

void KeyPressSearch::pushOriented(capture::Level level) {
    if (inverted_.value_or(false)) {
        level.level = opposite(level.level);
    }
    pushMerged(level);
}

void KeyPressSearch::pushMerged(const capture::Level& level) {
    ++counts_.levels;
    if (level.level == kIdleLevel && level.lengthNs >= kFrameGapNs) {
        lastGap_ = mergedEnd();
    }
    levels_.push_back(level);
    knownEndNs_ = std::max(knownEndNs_, level.startNs + level.lengthNs);
    if (keepLevels_) {
        keptLevels_.push_back(level);
    }
}

std::int64_t KeyPressSearch::mergedEndNs() const {
    return levels_.empty() ? 0 : levels_.back().startNs + levels_.back().lengthNs;
}

bool KeyPressSearch::ready(std::size_t index) const {
    if (finished_) {
        return true;
    }
    if (mergedEnd() - index > kMostLevelsRead) {
        return true;
    }
    // A gap after the burst (the last one is enough to know).
    if (lastGap_ > index) {
        return true;
    }
    // The level in progress after the last one.
    return !levels_.empty() && levels_.back().level == kBurstLevel &&
           knownEndNs_ - mergedEndNs() >= kFrameGapNs;
}

std::int64_t latestRepeatNs(const Protocol& protocol) {
    if (protocol.repeat.periodNs <= 0) {
        return 0;
    }
    const double stretched =
        (1.0 + protocol.clockTolerance) * static_cast<double>(protocol.repeat.periodNs);
    return static_cast<std::int64_t>(stretched) + kRepeatSlackNs;
}

void KeyPressSearch::pump() {
    for (;;) {
        const std::size_t end = mergedEnd();
        while (cursor_ < end && level(cursor_).level != kBurstLevel) {
            ++cursor_;
        }
        if (cursor_ == end) {
            break;
        }
        const std::int64_t burstStartNs = level(cursor_).startNs;
        if (open_ && burstStartNs > pressDeadlineNs()) {
            closePress();  // no frame from here on can repeat it
        }
        if (!ready(cursor_)) {
            break;
        }
        tryAt(cursor_);
    }
    // A press whose repeat would have begun by now, and has not.
    if (open_ && cursor_ == mergedEnd() && nextBurstEarliestNs() > pressDeadlineNs()) {
        closePress();
    }
    trim();
}

// Where the next burst not yet looked at can begin: with the level in progress if that is
// a burst (the line known after a quiet level), or after all that is known.
std::int64_t KeyPressSearch::nextBurstEarliestNs() const {
    if (!levels_.empty() && levels_.back().level == kIdleLevel) {
        return mergedEndNs();
    }
    return knownEndNs_;
}

void KeyPressSearch::tryAt(std::size_t index) {
    // The readers see the level in progress too, as far as it is known.
    const std::int64_t lastEndNs = mergedEndNs();
    const bool inProgress = !finished_ && knownEndNs_ > lastEndNs;
    if (inProgress) {
        levels_.push_back(
            capture::Level{opposite(levels_.back().level), lastEndNs, knownEndNs_ - lastEndNs});
    }
    const std::span<const capture::Level> known =
        std::span<const capture::Level>(levels_).subspan(head_);
    const std::size_t first = index - base_;
    std::optional<Read> read;
    const Protocol* reader = nullptr;
    // A frame read with error marks (the window's decoder reads any start pattern) may be
    // another protocol's frame: a later row that reads one there wins, except the unknown
    // signal's summary.
    for (const Protocol& protocol : protocols_) {
        std::optional<Read> next = readFrame(protocol, known, first);
        if (!next) {
            continue;
        }
        if (read && protocol.repeat.periodNs <= 0) {
            break;
        }
        read = std::move(next);
        reader = &protocol;
        if (read->frame.errors.empty()) {
            break;
        }
    }
    if (inProgress) {
        levels_.pop_back();
    }
    if (!read) {
        cursor_ = index + 1;
        return;
    }
    cursor_ = std::min(index + std::max<std::size_t>(read->levelsUsed, 1), mergedEnd());
    takeFrame(std::move(read->frame), *reader);
}

bool KeyPressSearch::repeats(const Frame& frame, const Protocol& protocol) const {
    if (!open_ || openRow_ != &protocol) {
        return false;
    }
    if (protocol.repeat.periodNs <= 0) {
        const std::int64_t gapNs = frame.startNs - lastFrameEndNs_;
        return gapNs >= 0 && gapNs < kUnknownRepeatGapNs && sameKey(*open_, frame);
    }
    const std::int64_t sinceNs =
        frame.startNs - (protocol.repeat.afterEnd ? lastFrameEndNs_ : lastFrameStartNs_);
    const auto periodNs = static_cast<double>(protocol.repeat.periodNs);
    if (static_cast<double>(sinceNs) < kEarliestRepeat * periodNs ||
        sinceNs > latestRepeatNs(protocol)) {
        return false;
    }
    return frame.repeatCode || sameKey(*open_, frame);
}

void KeyPressSearch::takeFrame(Frame frame, const Protocol& protocol) {
    if (!remoteLike(frame)) {
        return;
    }
    ++counts_.frames;
    if (repeats(frame, protocol)) {
        KeyPress& press = *open_;
        ++press.repeats;
        press.endNs = std::max(press.endNs, frame.endNs);
        if (frame.valid && press.valid) {
            press.valid = *press.valid && *frame.valid;
        }
        lastFrameStartNs_ = frame.startNs;
        lastFrameEndNs_ = frame.endNs;
        // A key held for hours: its first frames and marks are kept, the rest counted.
        if (press.frames.size() < kMaxFramesKept) {
            const std::size_t room = kMaxErrorsKept - std::min(kMaxErrorsKept, press.errors.size());
            press.errors.insert(press.errors.end(), frame.errors.begin(),
                                frame.errors.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(room, frame.errors.size())));
            press.frames.push_back(std::move(frame));
        }
        return;
    }
    closePress();
    if (frame.repeatCode) {
        return;  // a key held while the remote pointed elsewhere: no key to name
    }
    lastFrameStartNs_ = frame.startNs;
    lastFrameEndNs_ = frame.endNs;
    openRow_ = &protocol;
    open_ = pressOf(std::move(frame));
}

std::int64_t KeyPressSearch::pressDeadlineNs() const {
    if (openRow_ == nullptr || openRow_->repeat.periodNs <= 0) {
        return lastFrameEndNs_ + kUnknownRepeatGapNs;
    }
    return (openRow_->repeat.afterEnd ? lastFrameEndNs_ : lastFrameStartNs_) +
           latestRepeatNs(*openRow_);
}

void KeyPressSearch::closePress() {
    if (!open_) {
        return;
    }
    ++counts_.keyPresses;
    finishedPresses_.push_back(std::move(*open_));
    open_.reset();
    openRow_ = nullptr;
}

void KeyPressSearch::trim() {
    // Keep the levels a reader may look back at before the next one to look at.
    const std::size_t keepFrom = std::max(cursor_, base_ + kLevelsBeforeFrame) - kLevelsBeforeFrame;
    if (keepFrom <= base_) {
        return;
    }
    head_ += keepFrom - base_;
    base_ = keepFrom;
    // The levels still needed move to the front once those done with are at least as many:
    // no level moves more than once on average, and the room stays bounded.
    const std::size_t kept = levels_.size() - head_;
    if (head_ >= kTrimLevels && head_ >= kept) {
        std::move(levels_.begin() + static_cast<std::ptrdiff_t>(head_), levels_.end(),
                  levels_.begin());
        levels_.resize(kept);
        head_ = 0;
    }
}

std::vector<KeyPress> KeyPressSearch::takeKeyPresses() {
    std::vector<KeyPress> presses;
    presses.swap(finishedPresses_);
    return presses;
}

std::vector<capture::Level> KeyPressSearch::takeLevels() {
    std::vector<capture::Level> levels;
    levels.swap(keptLevels_);
    return levels;
}

namespace {

// Levels held by the caller, read as a stream.
class SpanStream final : public capture::LevelStream {
public:
    explicit SpanStream(std::span<const capture::Level> levels) : levels_(levels) {}

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        const std::size_t count = std::min(max, levels_.size() - next_);
        out.insert(out.end(), levels_.begin() + static_cast<std::ptrdiff_t>(next_),
                   levels_.begin() + static_cast<std::ptrdiff_t>(next_ + count));
        next_ += count;
        return count > 0;
    }
    const capture::CaptureInfo& info() const override { return info_; }

private:
    std::span<const capture::Level> levels_;
    std::size_t next_ = 0;
    capture::CaptureInfo info_;
};

}  // namespace

std::vector<KeyPress> findKeyPresses(std::span<const capture::Level> levels,
                                     std::span<const Protocol> protocols, std::size_t blockLevels) {
    SpanStream stream(levels);
    capture::CarrierMerger merged(stream);
    KeyPressSearch search(protocols);
    std::vector<capture::Level> block;
    while (merged.read(block, blockLevels)) {
        search.push(block);
        block.clear();
    }
    search.finish();
    return search.takeKeyPresses();
}

}  // namespace protocols
