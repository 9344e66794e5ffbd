// SPDX-License-Identifier: MIT
// Live capture of any port's DCD line: a thread of its own polls the line as tightly as the
// trace does and hands each finished level to the reader through a bounded queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "capture/level.h"
#include "portlines/port.h"

namespace capture {

// When a live capture ends by itself; 0 in a field: no such limit.
struct LiveLimits {
    std::int64_t maxNs = 0;       // capture time, on the port's microsecond timer
    std::uint64_t maxLevels = 0;  // levels captured (handed over or dropped)
};

struct LiveOptions {
    LiveLimits limits;
    // Levels the queue holds for a reader that falls behind: at 10,000 levels a second, the
    // default bears a reader that stalls for six seconds.
    std::size_t queueLevels = std::size_t{1} << 16;
    // Poll under real-time mode, as the trace does, and switch it off again at the end.
    bool realTime = true;
    CaptureInfo info{"port", "", 1'000};
};

// What a capture gave, as far as it has come.
struct LiveResult {
    std::uint64_t levels = 0;   // handed to the queue
    std::uint64_t dropped = 0;  // lost because the queue was full: the reader fell behind
    std::int64_t lengthNs = 0;  // from the start to the latest poll
    bool limitReached = false;  // ended by one of its limits rather than by stop()
    bool ended = false;         // the polling thread has finished
    // Why the capture ended by itself before its limits: the line went away
    // ("COM1 went away (Input/output error)"). Empty otherwise; what was captured up to the
    // last poll that read the line stands.
    std::string failure;
};

// A bounded queue for exactly one producer and one consumer, without locks: the producer
// never waits and never allocates; a full queue refuses the level.
class LevelQueue {
public:
    explicit LevelQueue(std::size_t capacity);

    bool push(const Level& level);                              // producer: false when full
    std::size_t pop(std::vector<Level>& out, std::size_t max);  // consumer
    std::size_t capacity() const { return slots_.size(); }

private:
    std::vector<Level> slots_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to read
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to write
};

// The capture. Each level has a length of at least the timer's microsecond: a glitch shorter
// than that is not seen as a level of its own. The port is open (the caller opened it and powered
// the receiver) and has real-time mode off; the capture calls TIMEINITUS, TIMEREADUS, DCD,
// lineFailure and REALTIME only, from its own thread, and the caller leaves the port alone until
// the capture has ended. A line that fails (lineFailure() says why after a DCD) ends the capture
// at once with LiveResult::failure; the level in progress ends at the last poll that read it.
class LiveCapture final : public LevelStream {
public:
    // The reader's longest wait in read() when no level is ready.
    static constexpr int kReadWaitUs = 10'000;

    // start(), stop(), read() and the destructor belong to the reader's one thread;
    // result() and nowNs() may be called from any.
    LiveCapture(portlines::Port& port, LiveOptions options = {});
    ~LiveCapture() override;  // stops
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    void start();
    // Ends the polling (the thread sees it within one poll) and waits for the thread; the
    // level in progress is handed over as the last one. Real-time mode is off again after.
    void stop();

    // Takes the levels ready, waiting up to kReadWaitUs for the first of them; true with
    // none appended when none came in that time, false once the capture has ended and every
    // level is read.
    bool read(std::vector<Level>& out, std::size_t max) override;
    const CaptureInfo& info() const override { return options_.info; }

    // The capture time of the latest poll.
    std::int64_t nowNs() const { return nowNs_.load(std::memory_order_acquire); }
    // For the reader: every level that ended before this capture time has been returned by
    // read(), and the level after the last one returned has lasted at least up to here.
    std::int64_t knownUntilNs() const { return knownUntilNs_; }
    LiveResult result() const;

private:
    void poll();

    portlines::Port& port_;
    LiveOptions options_;
    LevelQueue queue_;
    std::thread thread_;
    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> limitReached_{false};
    std::atomic<std::int64_t> nowNs_{0};
    std::atomic<std::uint64_t> levels_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::int64_t knownUntilNs_ = 0;  // the reader's own
    std::string failure_;            // written before ended_, read after it
};

}  // namespace capture
