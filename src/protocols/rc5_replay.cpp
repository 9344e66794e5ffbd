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
// The decoder looks for start bit 2's quiet first half a quarter bit and a half-bit after
// the first burst began (1.33 ms): a first burst this long or longer never passes its start
// pattern, and is turned away before the replay, which costs some 50 µs a frame.
constexpr std::int64_t kLongestStartBurstNs = 2'000'000;
static_assert(kLongestStartBurstNs >
              static_cast<std::int64_t>(rc5::kQuarterBitUs + rc5::kDecoderHalfBitUs) * 1'000 +
                  static_cast<std::int64_t>(rc5::kQuarterBitUs) * 1'000);

// Burst, quiet, burst: the second half of start bit 1 and both halves of start bit 2.
constexpr std::array<std::int16_t, kRc5StartSamples> kStartPattern{kBurstLevel, kIdleLevel,
                                                                   kBurstLevel};

// The simulated line, with two changes: once the decoder's first look at the start pattern
// has failed, its coarse timer reads past any limit, so that it ends at once instead of
// waiting on for a frame further on (which the search tries at its own burst); and the calls
// are logged here, into a log that keeps its room from one replay to the next.
class ReplayPort final : public portlines::Port {
public:
    ReplayPort(portlines::Timeline line, std::vector<Call>& log)
        : line_(std::move(line)), log_(log) {
        line_.setLogging(false);
        log_.clear();
    }

    std::int16_t OPENCOM(const std::string& portText) override {
        record(Routine::OPENCOM, 0);
        return line_.OPENCOM(portText);
    }
    void CLOSECOM() override {
        record(Routine::CLOSECOM, 0);
        line_.CLOSECOM();
    }
    void TXD(std::int16_t level) override {
        record(Routine::TXD, level);
        line_.TXD(level);
    }
    void RTS(std::int16_t level) override {
        record(Routine::RTS, level);
        line_.RTS(level);
    }
    void DTR(std::int16_t level) override {
        record(Routine::DTR, level);
        line_.DTR(level);
    }
    std::int16_t DCD() override {
        const std::int64_t atNs = line_.nowNs();
        const std::int16_t level = line_.DCD();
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
        line_.TIMEINIT();
    }
    std::int32_t TIMEREAD() override {
        const std::int64_t atNs = line_.nowNs();
        const std::int32_t units = line_.TIMEREAD();
        record(Routine::TIMEREAD, units, atNs);
        return startFailed_ ? std::numeric_limits<std::int32_t>::max() : units;
    }
    void TIMEINITUS() override {
        record(Routine::TIMEINITUS, 0);
        line_.TIMEINITUS();
    }
    std::int32_t TIMEREADUS() override {
        const std::int64_t atNs = line_.nowNs();
        const std::int32_t us = line_.TIMEREADUS();
        record(Routine::TIMEREADUS, us, atNs);
        return us;
    }
    void DELAYUS(std::int32_t us) override {
        afterDelay_ = true;
        record(Routine::DELAYUS, us);
        line_.DELAYUS(us);
    }
    void REALTIME(std::int16_t on) override {
        record(Routine::REALTIME, on);
        line_.REALTIME(on);
    }

    bool startFailed() const { return startFailed_; }
    const std::vector<Call>& log() const { return log_; }

private:
    // A call with its argument or result, at the time it was made (now, by default).
    void record(Routine routine, std::int32_t value) { record(routine, value, line_.nowNs()); }
    void record(Routine routine, std::int32_t value, std::int64_t atNs) {
        log_.push_back(Call{routine, value, atNs});
    }

    portlines::SimPort line_;
    std::vector<Call>& log_;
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

// The start pattern's samples: the first three line readings that follow a delay.
std::vector<Call> startSamples(const std::vector<Call>& log, std::size_t& next) {
    std::vector<Call> samples;
    for (; next + 1 < log.size() && samples.size() < kRc5StartSamples; ++next) {
        if (log[next].routine == Routine::DELAYUS && log[next + 1].routine == Routine::DCD) {
            samples.push_back(log[next + 1]);
        }
    }
    return samples;
}

// Each bit begins where the decoder resets the bit timer: the line sample, the wait for the
// change (timer and line, back to back), the timer's check, the delay and the second sample.
// Times are the replay's.
std::vector<Rc5BitReading> bitReadings(const std::vector<Call>& log, std::size_t next) {
    std::vector<Rc5BitReading> bits;
    for (std::size_t i = next; i < log.size(); ++i) {
        if (log[i].routine != Routine::TIMEINITUS || i + 1 >= log.size()) {
            continue;
        }
        Rc5BitReading bit;
        bit.firstHalf = {log[i + 1].timeNs, static_cast<std::int16_t>(log[i + 1].value)};
        std::size_t delay = i + 2;
        while (delay < log.size() && log[delay].routine != Routine::DELAYUS) {
            ++delay;
        }
        if (delay + 1 >= log.size() || delay < i + 5) {
            break;  // not the decoder's sequence: nothing more to read
        }
        const Call& lastLook = log[delay - 2];
        const Call& check = log[delay - 1];
        const Call& second = log[delay + 1];
        bit.changeNs = lastLook.timeNs;
        bit.checkNs = check.timeNs;
        bit.timedOut = check.value > rc5::kBitTimeoutUs - 1;
        bit.secondHalf = {second.timeNs, static_cast<std::int16_t>(second.value)};
        bit.wrongHalf = bit.secondHalf.level == bit.firstHalf.level;
        bits.push_back(bit);
        i = delay + 1;
    }
    return bits;
}

}  // namespace

std::optional<Rc5Reading> replayRc5Samples(std::span<const capture::Level> levels,
                                           std::size_t first) {
    if (!mayStartRc5Frame(levels, first) || levels[first].lengthNs >= kLongestStartBurstNs) {
        return std::nullopt;
    }
    // About 7,400 calls a frame: one log per thread keeps its room.
    thread_local std::vector<Call> log;
    ReplayPort port(replayLine(levels, first), log);
    Rc5Reading reading;
    rc5::RC5(port, reading.window);
    if (port.startFailed()) {
        return std::nullopt;
    }
    std::size_t next = 0;
    const std::vector<Call> start = startSamples(log, next);
    const std::vector<Rc5BitReading> bits = bitReadings(log, next);
    if (start.size() != kRc5StartSamples || bits.size() != kRc5DataBits) {
        return std::nullopt;
    }

    // Replay time to capture time: the replay's line shows the frame after its rest.
    const std::int64_t offsetNs = levels[first].startNs - rc5_line::kRestNs;
    for (std::size_t i = 0; i < kRc5StartSamples; ++i) {
        reading.start[i] = {start[i].timeNs + offsetNs, static_cast<std::int16_t>(start[i].value)};
    }
    for (std::size_t b = 0; b < kRc5DataBits; ++b) {
        Rc5BitReading bit = bits[b];
        bit.firstHalf.atNs += offsetNs;
        bit.changeNs += offsetNs;
        bit.checkNs += offsetNs;
        bit.secondHalf.atNs += offsetNs;
        reading.bits[b] = bit;
    }
    return reading;
}

std::optional<Read> replayRc5(std::span<const capture::Level> levels, std::size_t first) {
    const std::optional<Rc5Reading> reading = replayRc5Samples(levels, first);
    if (!reading) {
        return std::nullopt;
    }
    return rc5Frame(levels, first, *reading);
}

}  // namespace protocols
