// SPDX-License-Identifier: MIT
// The live sources' contract: a block of levels and the time it is known up to travel
// together, so that a reader thread that appends between a take and the use of its
// known-until time cannot split a held key; a failure and the losses come with the last
// levels; a stop ends the capture with the level in progress. Every step is handed over
// through condition variables: no test waits on the clock.
#include "reading/live_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "protocols/encoders.h"
#include "rc5/protocol.h"
#include "reading/reading.h"

namespace reading {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::chrono::milliseconds kNoWait{0};
// Long enough for any reader thread to move on; the tests never wait this long when right.
constexpr std::chrono::milliseconds kPatience{60'000};

// What the scripted capture gives at one read.
struct Step {
    std::vector<capture::Level> levels;
    std::int64_t knownUntilNs = 0;
    std::uint64_t dropped = 0;
    std::string failure;  // thrown after the levels
};

// A capture that gives its steps one at a time, each only once the test has let it go.
class ScriptedCapture final : public LiveProducer {
public:
    explicit ScriptedCapture(std::vector<Step> steps) : steps_(std::move(steps)) {}

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++reads_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_ > given_ || stopped_; });
        if (stopped_) {
            out.push_back(lastLevel_);  // the level in progress when it was stopped
            return false;
        }
        const Step& step = steps_[given_++];
        changed_.notify_all();
        EXPECT_LE(step.levels.size(), max);
        out.insert(out.end(), step.levels.begin(), step.levels.end());
        known_ = step.knownUntilNs;
        dropped_ = step.dropped;
        if (!step.failure.empty()) {
            throw capture::ReadError(step.failure);
        }
        return given_ < steps_.size();
    }
    std::int64_t knownUntilNs() const override { return known_; }
    std::uint64_t dropped() const override { return dropped_; }
    void stop() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        stopsOnReaderThread_ = std::this_thread::get_id() != testThread_;
        changed_.notify_all();
    }

    // Lets the next step go and waits until the reader thread has put it in place: it
    // calls read() again only after that (after the last step it calls none).
    void releaseAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++released_;
        changed_.notify_all();
        // Each read gives one step: a read begun after the last step given comes after that
        // step was put in place.
        ASSERT_TRUE(changed_.wait_for(lock, kPatience, [&] {
            return given_ >= released_ && (reads_ > given_ || given_ == steps_.size());
        }));
    }
    void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    bool stopsOnReaderThread() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stopsOnReaderThread_;
    }

    capture::Level lastLevel_{portlines::kIdleLevel, 0, 0};

private:
    std::vector<Step> steps_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t given_ = 0;
    std::size_t released_ = 0;
    std::size_t reads_ = 0;
    bool stopped_ = false;
    bool stopsOnReaderThread_ = false;
    std::thread::id testThread_ = std::this_thread::get_id();
    std::int64_t known_ = 0;     // the reader thread's
    std::uint64_t dropped_ = 0;  // the reader thread's
};

// The source under test, with a hook after each take: the capture's reader thread puts its
// next block in place before the taker goes on, the moment at which a known-until time read
// apart from its levels would run ahead of them.
class AppendAfterEachTake final : public LiveSource {
public:
    AppendAfterEachTake(ThreadedSource& source, ScriptedCapture& capture)
        : source_(source), capture_(capture) {}
    void take(LiveBlock& block, std::chrono::milliseconds wait) override {
        source_.take(block, wait);
        if (!block.ended) {
            capture_.releaseAndWait();
        }
    }
    void stop() override { source_.stop(); }
    const capture::CaptureInfo& info() const override { return source_.info(); }

private:
    ThreadedSource& source_;
    ScriptedCapture& capture_;
};

// A key held for two frames: RC-5 1/5/12, its repeat one repeat period after it, cut into
// the blocks a live capture hands over: the first frame with a little rest after it, then
// the repeat and the line well past the time a third frame could start, then the rest.
std::vector<Step> heldKeyInBlocks() {
    protocols::LevelWriter w;
    w.idle(100 * kMs);
    const std::int64_t firstNs = w.nowNs();
    protocols::appendRc5x(w, 1, 5, 12);
    const std::int64_t firstEndNs = w.nowNs();
    w.idle(firstNs + rc5::kRepeatPeriodNs - w.nowNs());
    protocols::appendRc5x(w, 1, 5, 12);
    const std::int64_t repeatEndNs = w.nowNs();
    w.idle(400 * kMs);
    const std::vector<capture::Level> levels = w.levels();
    std::vector<Step> steps(3);
    for (const capture::Level& level : levels) {
        const std::int64_t endNs = level.startNs + level.lengthNs;
        Step& step = endNs <= firstEndNs ? steps[0] : endNs <= repeatEndNs ? steps[1] : steps[2];
        step.levels.push_back(level);
    }
    steps[0].knownUntilNs = firstEndNs + 5 * kMs;
    // Long past the latest start of a third frame (the repeat period and 12 % of it).
    steps[1].knownUntilNs = repeatEndNs + 60 * kMs;
    steps[2].knownUntilNs = levels.back().startNs + levels.back().lengthNs;
    return steps;
}

std::vector<protocols::KeyPress> readAll(LiveSource& source) {
    Reading reading({false, false});
    LiveBlock block;
    std::vector<protocols::KeyPress> presses;
    while (reading.readBlock(source, block, kPatience)) {
        for (protocols::KeyPress& press : reading.takePresses()) {
            presses.push_back(std::move(press));
        }
    }
    for (protocols::KeyPress& press : reading.takePresses()) {
        presses.push_back(std::move(press));
    }
    return presses;
}

TEST(LiveSourceContract, AReaderThreadThatAppendsAfterATakeDoesNotSplitAPress) {
    auto owned = std::make_unique<ScriptedCapture>(heldKeyInBlocks());
    ScriptedCapture& capture = *owned;
    capture.release();  // the first block is there before the first take
    ThreadedSource threaded(std::move(owned), {"simulated", "script", 1'000});
    AppendAfterEachTake source(threaded, capture);
    const std::vector<protocols::KeyPress> presses = readAll(source);
    ASSERT_EQ(presses.size(), 1U);
    EXPECT_EQ(presses[0].address, 5U);
    EXPECT_EQ(presses[0].command, 12U);
    EXPECT_EQ(presses[0].repeats, 1);
}

// What the contract prevents: a block handed over with the known-until time of the block
// after it, as a take followed by a separate read of that time gives it.
class KnownUntilAheadOfItsLevels final : public LiveSource {
public:
    explicit KnownUntilAheadOfItsLevels(std::vector<Step> steps) : steps_(std::move(steps)) {}
    void take(LiveBlock& block, std::chrono::milliseconds) override {
        block.levels = steps_[next_].levels;
        ++next_;
        block.knownUntilNs = steps_[std::min(next_, steps_.size() - 1)].knownUntilNs;
        block.ended = next_ == steps_.size();
    }
    void stop() override {}
    const capture::CaptureInfo& info() const override { return info_; }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    capture::CaptureInfo info_{"simulated", "script", 1'000};
};

// The search then believes the line quiet where it has not seen it yet and closes the press
// before its repeat comes: the held key is not read as one press with its repeat.
TEST(LiveSourceContract, AKnownUntilAheadOfItsLevelsWouldBreakThePress) {
    KnownUntilAheadOfItsLevels source(heldKeyInBlocks());
    const std::vector<protocols::KeyPress> presses = readAll(source);
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses[0].repeats, 0);
    EXPECT_FALSE(presses.size() == 1 && presses[0].repeats == 1);
}

TEST(LiveSourceContract, AFailureAndTheLossesComeWithTheLastLevels) {
    std::vector<Step> steps(2);
    steps[0].levels = {{1, 0, 5 * kMs}};
    steps[0].knownUntilNs = 6 * kMs;
    steps[1].levels = {{0, 5 * kMs, kMs}, {1, 6 * kMs, 2 * kMs}};
    steps[1].knownUntilNs = 9 * kMs;
    steps[1].dropped = 7;
    steps[1].failure = "COM3 went away";
    auto owned = std::make_unique<ScriptedCapture>(std::move(steps));
    ScriptedCapture& capture = *owned;
    ThreadedSource source(std::move(owned), {"port", "COM3", 1'000});
    LiveBlock block;
    source.take(block, kNoWait);
    EXPECT_TRUE(block.levels.empty());
    EXPECT_FALSE(block.ended);
    capture.release();
    capture.release();
    std::vector<capture::Level> levels;
    do {
        source.take(block, kPatience);
        levels.insert(levels.end(), block.levels.begin(), block.levels.end());
    } while (!block.ended);
    EXPECT_EQ(levels, (std::vector<capture::Level>{
                          {1, 0, 5 * kMs}, {0, 5 * kMs, kMs}, {1, 6 * kMs, 2 * kMs}}));
    EXPECT_EQ(block.knownUntilNs, 9 * kMs);
    EXPECT_EQ(block.dropped, 7U);
    EXPECT_EQ(block.failure, "COM3 went away");
    // Ended: every take after says so, and hands over nothing more.
    source.take(block, kPatience);
    EXPECT_TRUE(block.ended);
    EXPECT_TRUE(block.levels.empty());
}

TEST(LiveSourceContract, AStopEndsTheCaptureWithTheLevelInProgress) {
    std::vector<Step> steps(3);
    steps[0].levels = {{1, 0, 3 * kMs}};
    steps[0].knownUntilNs = 4 * kMs;
    steps[1].knownUntilNs = 5 * kMs;
    auto owned = std::make_unique<ScriptedCapture>(std::move(steps));
    ScriptedCapture& capture = *owned;
    capture.lastLevel_ = {0, 3 * kMs, 2 * kMs};
    ThreadedSource source(std::move(owned), {"port", "COM1", 1'000});
    capture.releaseAndWait();
    source.stop();
    capture.release();  // the read under way ends; the next one is after the stop
    std::vector<capture::Level> levels;
    LiveBlock block;
    do {
        source.take(block, kPatience);
        levels.insert(levels.end(), block.levels.begin(), block.levels.end());
    } while (!block.ended);
    EXPECT_EQ(levels, (std::vector<capture::Level>{{1, 0, 3 * kMs}, {0, 3 * kMs, 2 * kMs}}));
    EXPECT_EQ(block.knownUntilNs, 5 * kMs);
    EXPECT_TRUE(block.failure.empty());
    // The capture is stopped on the thread that reads it, as a live capture wants.
    EXPECT_TRUE(capture.stopsOnReaderThread());
}

}  // namespace
}  // namespace reading
