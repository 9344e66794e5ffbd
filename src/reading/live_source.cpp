// SPDX-License-Identifier: MIT
// The threaded live source: a reader thread that moves the producer's blocks into place,
// and takes that hand them over with the time they are known up to.
#include "reading/live_source.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace reading {

namespace {

// Levels read from the producer at a time.
constexpr std::size_t kReadLevels = 4'096;

}  // namespace

ThreadedSource::ThreadedSource(std::unique_ptr<LiveProducer> producer, capture::CaptureInfo info,
                               std::string droppedUnit)
    : producer_(std::move(producer)),
      info_(std::move(info)),
      droppedUnit_(std::move(droppedUnit)),
      reader_([this] { readLevels(); }) {}

ThreadedSource::~ThreadedSource() {
    stop();
    reader_.join();
}

void ThreadedSource::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopAsked_ = true;
}

void ThreadedSource::readLevels() {
    std::vector<capture::Level> block;
    bool stopped = false;
    for (;;) {
        bool stopAsked = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopAsked = stopAsked_;
        }
        if (stopAsked && !stopped) {
            // Ended on this thread, the one that reads the producer: the level in progress
            // then comes as the last one.
            producer_->stop();
            stopped = true;
        }
        block.clear();
        bool more = false;
        std::string failure;
        try {
            more = producer_->read(block, kReadLevels);
        } catch (const std::exception& error) {
            // A device that fails, or a file the producer keeps beside its levels that
            // cannot be written: either ends the source with its reason, here rather than
            // ending the program on this thread.
            failure = error.what();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.insert(ready_.end(), block.begin(), block.end());
        knownUntilNs_ = std::max(knownUntilNs_, producer_->knownUntilNs());
        dropped_ = producer_->dropped();
        failure_ = failure;
        ended_ = !more;
        ++blocks_;
        changed_.notify_all();
        if (ended_) {
            return;
        }
    }
}

void ThreadedSource::take(LiveBlock& block, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return blocks_ != takenBlocks_ || ended_; });
    takenBlocks_ = blocks_;
    block.levels.clear();
    block.levels.swap(ready_);
    block.knownUntilNs = knownUntilNs_;
    block.dropped = dropped_;
    block.failure = failure_;
    block.ended = ended_;
}

}  // namespace reading
