// SPDX-License-Identifier: MIT
// Live capture: the polling thread, the queue between it and the reader, and the reader's
// side of the stream.
#include "capture/live.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <optional>
#include <utility>

#include "portlines/port_text.h"

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
// The port's microsecond timer holds 32 bits (and some ports stop it at the largest value
// instead of letting it wrap): it is set back to 0 long before either, and its readings are
// added up in 64 bits.
constexpr std::uint32_t kTimerRebaseUs = std::uint32_t{1} << 30;
// The reader's wait between looks at an empty queue.
constexpr auto kReaderNap = std::chrono::microseconds(500);

// The port's name for a message, "COM1", from the port text the capture was told of.
std::string lineNameOf(const CaptureInfo& info) {
    if (const std::optional<portlines::PortSettings> settings =
            portlines::parsePortText(info.lineName)) {
        return portlines::portName(settings->portNumber);
    }
    return info.lineName.empty() ? std::string("the line") : info.lineName;
}

}  // namespace

LevelQueue::LevelQueue(std::size_t capacity)
    : slots_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(slots_.size() - 1) {}

bool LevelQueue::push(const Level& level) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == slots_.size()) {
        return false;
    }
    slots_[tail & mask_] = level;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

std::size_t LevelQueue::pop(std::vector<Level>& out, std::size_t max) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t ready = tail_.load(std::memory_order_acquire) - head;
    const std::size_t count = std::min(ready, max);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(slots_[(head + i) & mask_]);
    }
    head_.store(head + count, std::memory_order_release);
    return count;
}

LiveCapture::LiveCapture(portlines::Port& port, LiveOptions options)
    : port_(port), options_(std::move(options)), queue_(options_.queueLevels) {}

LiveCapture::~LiveCapture() {
    stop();
}

void LiveCapture::start() {
    if (thread_.joinable() || ended_.load()) {
        return;  // a capture runs once
    }
    thread_ = std::thread(&LiveCapture::poll, this);
}

void LiveCapture::stop() {
    stopAsked_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LiveCapture::poll() {
    const LiveLimits& limits = options_.limits;
    if (options_.realTime) {
        port_.REALTIME(portlines::kRealTimeOn);
    }
    port_.TIMEINITUS();
    std::int16_t level = port_.DCD();
    std::uint32_t lastReadingUs = 0;
    std::int64_t nowUs = 0;
    std::int64_t levelStartUs = 0;
    std::uint64_t captured = 0;
    bool levelLimit = false;
    std::string failure = port_.lineFailure();

    const auto handOver = [this, &captured](const Level& finished) {
        ++captured;
        if (queue_.push(finished)) {
            levels_.store(levels_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        } else {
            dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
    };

    while (failure.empty() && !stopAsked_.load(std::memory_order_relaxed)) {
        // The timer and the line back to back, as the trace polls them: a change lies
        // between the line's last reading and this one, and this timer reading between them.
        const auto readingUs = static_cast<std::uint32_t>(port_.TIMEREADUS());
        const std::int16_t seen = port_.DCD();
        failure = port_.lineFailure();
        if (!failure.empty()) {
            break;  // this reading is none: the line was last read at the poll before
        }
        nowUs += static_cast<std::int64_t>(readingUs - lastReadingUs);  // modulo 2^32
        lastReadingUs = readingUs;
        if (readingUs >= kTimerRebaseUs) {
            port_.TIMEINITUS();
            lastReadingUs = 0;
        }
        if (seen != level) {
            // A level that ended within the microsecond it began (the line's state at the
            // start, or a glitch shorter than the timer sees) has no length to hand over.
            if (nowUs > levelStartUs) {
                handOver(Level{level, levelStartUs * kNsPerUs, (nowUs - levelStartUs) * kNsPerUs});
            }
            level = seen;
            levelStartUs = nowUs;
        }
        nowNs_.store(nowUs * kNsPerUs, std::memory_order_release);
        if (limits.maxLevels != 0 && captured >= limits.maxLevels) {
            levelLimit = true;
            break;
        }
        if (limits.maxNs != 0 && nowUs * kNsPerUs >= limits.maxNs) {
            break;
        }
    }
    if (!failure.empty()) {
        failure_ = lineNameOf(options_.info) + " went away (" + failure + ")";
    }
    limitReached_.store(failure.empty() && !stopAsked_.load(std::memory_order_relaxed));
    // The level in progress ends with the capture: a file written from it is complete.
    if (!levelLimit && nowUs > levelStartUs) {
        handOver(Level{level, levelStartUs * kNsPerUs, (nowUs - levelStartUs) * kNsPerUs});
    }
    if (options_.realTime) {
        port_.REALTIME(portlines::kRealTimeOff);
    }
    ended_.store(true, std::memory_order_release);
}

bool LiveCapture::read(std::vector<Level>& out, std::size_t max) {
    if (max == 0) {
        return !ended_.load(std::memory_order_acquire);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kReadWaitUs);
    for (;;) {
        // Read before the queue: every level that ended before that poll is in it by now.
        const bool endedBefore = ended_.load(std::memory_order_acquire);
        const std::int64_t seenNs = nowNs_.load(std::memory_order_acquire);
        const std::size_t got = queue_.pop(out, max);
        if (got < max) {
            knownUntilNs_ = std::max(knownUntilNs_, seenNs);
        }
        if (got > 0) {
            return true;
        }
        if (endedBefore) {
            return false;
        }
        if (!thread_.joinable() || std::chrono::steady_clock::now() >= deadline) {
            return thread_.joinable();
        }
        std::this_thread::sleep_for(kReaderNap);
    }
}

LiveResult LiveCapture::result() const {
    LiveResult result;
    result.levels = levels_.load(std::memory_order_acquire);
    result.dropped = dropped_.load(std::memory_order_acquire);
    result.lengthNs = nowNs_.load(std::memory_order_acquire);
    result.ended = ended_.load(std::memory_order_acquire);
    result.limitReached = result.ended && limitReached_.load();
    if (result.ended) {
        result.failure = failure_;
    }
    return result;
}

}  // namespace capture
