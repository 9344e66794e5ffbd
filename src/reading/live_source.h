// SPDX-License-Identifier: MIT
// A source that goes on while it is open (a port, the demo, a sound card) as every program
// reads it: its levels handed over block by block, each block with the time its levels are
// known up to, the levels dropped so far and the source's failure, all as of the same
// moment, so that a reader never believes the line quiet where it has not yet seen it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/level.h"

namespace reading {

// What one take hands over.
struct LiveBlock {
    // The levels finished since the last take, in time order.
    std::vector<capture::Level> levels;
    // Every level that ends before this time is in this block or an earlier one, and the
    // line after the last of them has lasted at least up to here.
    std::int64_t knownUntilNs = 0;
    // Lost so far because the reader fell behind (or the device overran), in the source's
    // droppedUnit().
    std::uint64_t dropped = 0;
    // Why the source ended on its own (a port gone, a sound card pulled out); empty while it
    // goes on. It comes with the last levels the source gave.
    std::string failure;
    // Nothing follows these levels: the source has ended (its limit, a stop, a failure).
    bool ended = false;
};

class LiveSource {
public:
    virtual ~LiveSource() = default;
    // Replaces `block` with what came since the last take, waiting up to `wait` for
    // something to come (0: not at all).
    virtual void take(LiveBlock& block, std::chrono::milliseconds wait) = 0;
    // Asks the source to end; what it captured until then still comes through take(), the
    // last block saying ended. May be called from any thread.
    virtual void stop() = 0;
    virtual const capture::CaptureInfo& info() const = 0;
    // What LiveBlock::dropped counts: "levels", or "frames" of a sound card's samples.
    virtual std::string droppedUnit() const { return "levels"; }
};

// A capture as a threaded source reads it, on its reader thread alone: one more kind of live
// source is one more producer.
class LiveProducer {
public:
    virtual ~LiveProducer() = default;
    // Appends up to `max` levels, waiting a little (some milliseconds) when none are ready;
    // false once nothing more will come. Throws capture::ReadError when the device fails:
    // the levels appended before stand.
    virtual bool read(std::vector<capture::Level>& out, std::size_t max) = 0;
    // As of the last read: how far the line is known, and what was lost so far.
    virtual std::int64_t knownUntilNs() const = 0;
    virtual std::uint64_t dropped() const = 0;
    // Ends the capture: the level in progress becomes the last one read.
    virtual void stop() = 0;
};

// A live source whose producer is read on a thread of its own, so that take() never waits
// longer than it is asked to. The reader thread puts each block and its known-until time
// in place under one lock, and take() hands both out under the same lock.
class ThreadedSource final : public LiveSource {
public:
    ThreadedSource(std::unique_ptr<LiveProducer> producer, capture::CaptureInfo info,
                   std::string droppedUnit = "levels");
    ~ThreadedSource() override;  // stops the producer and waits for the reader thread
    ThreadedSource(const ThreadedSource&) = delete;
    ThreadedSource& operator=(const ThreadedSource&) = delete;

    void take(LiveBlock& block, std::chrono::milliseconds wait) override;
    void stop() override;
    const capture::CaptureInfo& info() const override { return info_; }
    std::string droppedUnit() const override { return droppedUnit_; }

private:
    void readLevels();

    std::unique_ptr<LiveProducer> producer_;  // used by the reader thread alone
    const capture::CaptureInfo info_;
    const std::string droppedUnit_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::vector<capture::Level> ready_;
    std::int64_t knownUntilNs_ = 0;
    std::uint64_t dropped_ = 0;
    std::string failure_;
    bool ended_ = false;
    bool stopAsked_ = false;
    std::uint64_t blocks_ = 0;       // put in place by the reader thread
    std::uint64_t takenBlocks_ = 0;  // as of the last take

    std::thread reader_;  // last: started once everything above is in place
};

}  // namespace reading
