// SPDX-License-Identifier: MIT
// The RC-5 reference reader: the capture's levels become a timeline on the simulated line,
// the window's decoder reads it, and the calls it made tell which bit it took from which
// sample and where it set an error mark.
#include "protocols/rc5_replay.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "portlines/forwarding_port.h"
#include "portlines/levels.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"
#include "rc5/decoder.h"
#include "rc5/protocol.h"

namespace protocols {

namespace {

using portlines::Call;
using portlines::kBurstLevel;
using portlines::kIdleLevel;
using portlines::Routine;

constexpr double kNsPerUsDouble = 1'000.0;
// Burst, quiet, burst: the second half of start bit 1 and both halves of start bit 2.
constexpr std::array<std::int16_t, kRc5StartSamples> kStartPattern{kBurstLevel, kIdleLevel,
                                                                   kBurstLevel};

// Which bit the decoder took from which sample, told by its calls as they are made. The start
// pattern's samples are the first three line readings that follow a delay. Each bit begins
// where the decoder resets the bit timer: the line sample, the wait for the change (timer and
// line, back to back), the timer's check, the delay and the second sample. Times are the
// replay's.
class CallReader {
public:
    void take(const Call& call) {
        if (starts_ < kRc5StartSamples) {
            if (call.routine == Routine::DCD && calls_ > 0 && last_.routine == Routine::DELAYUS) {
                start_[starts_++] = call;
            }
        } else if (!ended_) {
            takeInBits(call);
        }
        beforeLast_ = last_;
        last_ = call;
        ++calls_;
    }

    // The three start samples and the twelve bits, or nothing where the calls were not the
    // decoder's whole sequence.
    bool complete() const { return starts_ == kRc5StartSamples && bitCount_ == kRc5DataBits; }
    const std::array<Call, kRc5StartSamples>& start() const { return start_; }
    const std::array<Rc5BitReading, kRc5DataBits>& bits() const { return bits_; }

private:
    enum class Step { Reset, FirstHalf, Wait, SecondHalf };
    // From a timer reset to its delay, at least: the sample, a look and the check.
    static constexpr std::uint64_t kFewestCallsBeforeDelay = 5;

    void takeInBits(const Call& call) {
        switch (step_) {
            case Step::Reset:
                if (call.routine == Routine::TIMEINITUS) {
                    step_ = Step::FirstHalf;
                    resetCall_ = calls_;
                }
                return;
            case Step::FirstHalf:
                bit_ = Rc5BitReading{};
                bit_.firstHalf = {call.timeNs, static_cast<std::int16_t>(call.value)};
                step_ = Step::Wait;
                return;
            case Step::Wait:
                if (call.routine != Routine::DELAYUS) {
                    return;
                }
                if (calls_ - resetCall_ < kFewestCallsBeforeDelay) {
                    ended_ = true;  // not the decoder's sequence: nothing more to read
                    return;
                }
                bit_.changeNs = beforeLast_.timeNs;  // the wait's last look at the line
                bit_.checkNs = last_.timeNs;
                bit_.timedOut = last_.value > rc5::kBitTimeoutUs - 1;
                step_ = Step::SecondHalf;
                return;
            case Step::SecondHalf:
                bit_.secondHalf = {call.timeNs, static_cast<std::int16_t>(call.value)};
                bit_.wrongHalf = bit_.secondHalf.level == bit_.firstHalf.level;
                if (bitCount_ < kRc5DataBits) {
                    bits_[bitCount_] = bit_;
                }
                ++bitCount_;
                step_ = Step::Reset;
                return;
        }
    }

    std::uint64_t calls_ = 0;
    Call last_{};
    Call beforeLast_{};
    std::size_t starts_ = 0;
    std::array<Call, kRc5StartSamples> start_{};
    bool ended_ = false;
    Step step_ = Step::Reset;
    std::uint64_t resetCall_ = 0;
    Rc5BitReading bit_;
    std::size_t bitCount_ = 0;
    std::array<Rc5BitReading, kRc5DataBits> bits_{};
};

// The simulated line held before the forwarding port that is built on it.
struct ReplayLine {
    explicit ReplayLine(portlines::Timeline timeline) : line(std::move(timeline)) {
        line.setLogging(false);
    }
    portlines::SimPort line;
};

// The simulated line, with two changes: once the decoder's first look at the start pattern
// has failed, its coarse timer reads past any limit, so that it ends at once instead of
// waiting on for a frame further on (which the search tries at its own burst); and each call
// the decoder makes goes to the call reader as it is made. The decoder never opens the port
// nor sets its outputs: those calls pass through unread.
class ReplayPort final : private ReplayLine, public portlines::ForwardingPort {
public:
    explicit ReplayPort(portlines::Timeline timeline)
        : ReplayLine(std::move(timeline)), ForwardingPort(line) {}

    std::int16_t DCD() override {
        const std::int64_t atNs = line.nowNs();
        const std::int16_t level = ForwardingPort::DCD();
        record(Routine::DCD, level, atNs);
        if (afterDelay_ && startSamples_ < kRc5StartSamples) {
            startFailed_ = startFailed_ || level != kStartPattern[startSamples_];
            ++startSamples_;
        }
        afterDelay_ = false;
        return level;
    }
    void TIMEINIT() override {
        record(Routine::TIMEINIT, 0);
        ForwardingPort::TIMEINIT();
    }
    std::int32_t TIMEREAD() override {
        const std::int64_t atNs = line.nowNs();
        const std::int32_t units = ForwardingPort::TIMEREAD();
        record(Routine::TIMEREAD, units, atNs);
        return startFailed_ ? std::numeric_limits<std::int32_t>::max() : units;
    }
    void TIMEINITUS() override {
        record(Routine::TIMEINITUS, 0);
        ForwardingPort::TIMEINITUS();
    }
    std::int32_t TIMEREADUS() override {
        const std::int64_t atNs = line.nowNs();
        const std::int32_t us = ForwardingPort::TIMEREADUS();
        record(Routine::TIMEREADUS, us, atNs);
        return us;
    }
    void DELAYUS(std::int32_t us) override {
        afterDelay_ = true;
        record(Routine::DELAYUS, us);
        ForwardingPort::DELAYUS(us);
    }
    void REALTIME(std::int16_t on) override {
        record(Routine::REALTIME, on);
        ForwardingPort::REALTIME(on);
    }

    bool startFailed() const { return startFailed_; }
    const CallReader& calls() const { return calls_; }

private:
    // A call with its argument or result, at the time it was made (now, by default).
    void record(Routine routine, std::int32_t value) { record(routine, value, line.nowNs()); }
    void record(Routine routine, std::int32_t value, std::int64_t atNs) {
        calls_.take(Call{routine, value, atNs});
    }

    CallReader calls_;
    bool afterDelay_ = false;
    std::size_t startSamples_ = 0;
    bool startFailed_ = false;
};

portlines::Timeline replayLine(std::span<const capture::Level> levels, std::size_t first) {
    portlines::Timeline line;
    line.add(kIdleLevel, static_cast<double>(rc5_line::kRestNs) / kNsPerUsDouble);
    const std::int64_t frameStartNs = levels[first].startNs;
    for (std::size_t i = first; i < levels.size(); ++i) {
        const std::int64_t fromStartNs = levels[i].startNs - frameStartNs;
        if (fromStartNs >= rc5_line::kWindowNs) {
            break;
        }
        const std::int64_t lengthNs =
            std::min(levels[i].lengthNs, rc5_line::kWindowNs - fromStartNs);
        line.add(levels[i].level, static_cast<double>(lengthNs) / kNsPerUsDouble);
    }
    line.add(kIdleLevel, static_cast<double>(rc5_line::kTailNs) / kNsPerUsDouble);
    return line;
}

}  // namespace

std::optional<Rc5Reading> replayRc5Samples(std::span<const capture::Level> levels,
                                           std::size_t first) {
    if (!mayStartRc5Frame(levels, first)) {
        return std::nullopt;
    }
    ReplayPort port(replayLine(levels, first));
    Rc5Reading reading;
    rc5::RC5(port, reading.window);
    if (port.startFailed() || !port.calls().complete()) {
        return std::nullopt;
    }
    const std::array<Call, kRc5StartSamples>& start = port.calls().start();
    for (std::size_t i = 0; i < kRc5StartSamples; ++i) {
        reading.start[i] = {start[i].timeNs, static_cast<std::int16_t>(start[i].value)};
    }
    reading.bits = port.calls().bits();
    // Replay time to capture time: the replay's line shows the frame after its rest.
    moveReading(reading, levels[first].startNs - rc5_line::kRestNs);
    return reading;
}

std::optional<Read> replayRc5(std::span<const capture::Level> levels, std::size_t first) {
    return rc5Frame(levels, first, replayRc5Samples(levels, first));
}

}  // namespace protocols
