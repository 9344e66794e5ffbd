// SPDX-License-Identifier: MIT
// The RC-5 frame reader: the capture's levels become a timeline on the simulated line, the
// window's decoder reads it, and the calls it made tell which bit it took from which sample
// and where it set an error mark.
#include "protocols/rc5_reader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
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

constexpr std::int64_t kNsPerUs = 1'000;
constexpr double kNsPerUsDouble = 1'000.0;
constexpr std::int64_t kQuarterBitNs = rc5::kQuarterBitUs * kNsPerUs;
// The replayed line rests before the frame long enough for the decoder's wait to begin on a
// resting line, and shows the capture for longer than the slowest frame the decoder can
// still read (14 bits of up to 2.1 ms each, with every wait for a change running out).
constexpr std::int64_t kReplayRestNs = 2'000'000;
constexpr std::int64_t kReplayWindowNs = 40'000'000;
constexpr double kReplayTailUs = 10'000.0;
// A frame begins after a pause: longer than the longest quiet stretch inside a frame (two
// half-bits, at up to 30 % slow and with narrowed bursts).
constexpr std::int64_t kMinPauseBeforeFrameNs = 3'000'000;
constexpr int kDataBits = rc5::kControlBits + rc5::kAddressBits + rc5::kCommandBits;
constexpr std::size_t kStartSamples = 3;
// Burst, quiet, burst: the second half of start bit 1 and both halves of start bit 2.
constexpr std::array<std::int16_t, kStartSamples> kStartPattern{kBurstLevel, kIdleLevel,
                                                                kBurstLevel};

// The replay's simulated line, held before the forwarding port that is built on it.
struct ReplayLine {
    explicit ReplayLine(portlines::Timeline timeline) : line(std::move(timeline)) {}
    portlines::SimPort line;
};

// The simulated line, with one change: once the decoder's first look at the start pattern
// has failed, its coarse timer reads past any limit, so that it ends at once instead of
// waiting on for a frame further on (which the search tries at its own burst).
class ReplayPort final : private ReplayLine, public portlines::ForwardingPort {
public:
    explicit ReplayPort(portlines::Timeline timeline)
        : ReplayLine(std::move(timeline)), ForwardingPort(line) {}

    std::int16_t DCD() override {
        const std::int16_t level = line.DCD();
        if (afterDelay_ && startSamples_ < kStartSamples) {
            startFailed_ = startFailed_ || level != kStartPattern[startSamples_];
            ++startSamples_;
        }
        afterDelay_ = false;
        return level;
    }
    std::int32_t TIMEREAD() override {
        const std::int32_t units = line.TIMEREAD();
        return startFailed_ ? std::numeric_limits<std::int32_t>::max() : units;
    }
    void DELAYUS(std::int32_t us) override {
        afterDelay_ = true;
        line.DELAYUS(us);
    }

    bool startFailed() const { return startFailed_; }
    const std::vector<Call>& log() const { return line.log(); }

private:
    bool afterDelay_ = false;
    std::size_t startSamples_ = 0;
    bool startFailed_ = false;
};

// One data bit as the decoder read it, in replay time.
struct BitReading {
    std::int64_t startNs = 0;    // the bit timer's reset, at the first-half sample
    std::int16_t firstHalf = 0;  // the first-half sample: the bit's value follows it
    std::int64_t changeNs = 0;   // where the mid-bit change was found (or the wait ended)
    bool timedOut = false;       // the wait for the change ran out: an error mark
    std::int64_t checkNs = 0;
    std::int16_t secondHalf = 0;
    std::int64_t secondNs = 0;
    bool wrongHalf = false;  // the second-half sample shows the first half's level
    int value() const { return firstHalf == kIdleLevel ? 1 : 0; }
};

portlines::Timeline replayLine(std::span<const capture::Level> levels, std::size_t first) {
    portlines::Timeline line;
    line.add(kIdleLevel, static_cast<double>(kReplayRestNs) / kNsPerUsDouble);
    const std::int64_t frameStartNs = levels[first].startNs;
    for (std::size_t i = first; i < levels.size(); ++i) {
        const std::int64_t fromStartNs = levels[i].startNs - frameStartNs;
        if (fromStartNs >= kReplayWindowNs) {
            break;
        }
        const std::int64_t lengthNs = std::min(levels[i].lengthNs, kReplayWindowNs - fromStartNs);
        line.add(levels[i].level, static_cast<double>(lengthNs) / kNsPerUsDouble);
    }
    line.add(kIdleLevel, kReplayTailUs);
    return line;
}

// The start pattern's samples: the first three line readings that follow a delay.
std::vector<Call> startSamples(const std::vector<Call>& log, std::size_t& next) {
    std::vector<Call> samples;
    for (; next + 1 < log.size() && samples.size() < kStartSamples; ++next) {
        if (log[next].routine == Routine::DELAYUS && log[next + 1].routine == Routine::DCD) {
            samples.push_back(log[next + 1]);
        }
    }
    return samples;
}

// Each bit begins where the decoder resets the bit timer: the line sample, the wait for the
// change (timer and line, back to back), the timer's check, the delay and the second sample.
std::vector<BitReading> bitReadings(const std::vector<Call>& log, std::size_t next) {
    std::vector<BitReading> bits;
    for (std::size_t i = next; i < log.size(); ++i) {
        if (log[i].routine != Routine::TIMEINITUS || i + 1 >= log.size()) {
            continue;
        }
        BitReading bit;
        bit.startNs = log[i + 1].timeNs;
        bit.firstHalf = static_cast<std::int16_t>(log[i + 1].value);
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
        bit.secondHalf = static_cast<std::int16_t>(second.value);
        bit.secondNs = second.timeNs;
        bit.wrongHalf = bit.secondHalf == bit.firstHalf;
        bits.push_back(bit);
        i = delay + 1;
    }
    return bits;
}

std::string bitName(int index) {
    if (index < rc5::kControlBits) {
        return "toggle bit";
    }
    if (index < rc5::kControlBits + rc5::kAddressBits) {
        return "address bit " + std::to_string(rc5::kControlBits + rc5::kAddressBits - 1 - index);
    }
    return "command bit " + std::to_string(kDataBits - 1 - index);
}

std::string levelName(std::int16_t level) {
    return level == kIdleLevel ? "1" : "0";
}

// The level of levels[from...] that holds timeNs (the last one when none does).
std::size_t levelAt(std::span<const capture::Level> levels, std::size_t from, std::int64_t timeNs) {
    std::size_t i = from;
    while (i + 1 < levels.size() && levels[i].startNs + levels[i].lengthNs <= timeNs) {
        ++i;
    }
    return i;
}

}  // namespace

std::optional<Read> readRc5(std::span<const capture::Level> levels, std::size_t first) {
    if (first >= levels.size() || levels[first].level != kBurstLevel) {
        return std::nullopt;
    }
    if (first > 0 && (levels[first - 1].level != kIdleLevel ||
                      levels[first - 1].lengthNs < kMinPauseBeforeFrameNs)) {
        return std::nullopt;
    }

    ReplayPort port(replayLine(levels, first));
    rc5::FrameResult window;
    rc5::RC5(port, window);
    if (port.startFailed()) {
        return std::nullopt;
    }
    const std::vector<Call>& log = port.log();
    std::size_t next = 0;
    const std::vector<Call> start = startSamples(log, next);
    const std::vector<BitReading> bits = bitReadings(log, next);
    if (start.size() != kStartSamples || bits.size() != static_cast<std::size_t>(kDataBits)) {
        return std::nullopt;
    }

    // Replay time to capture time: the replay's line shows the frame after its rest.
    const std::int64_t offsetNs = levels[first].startNs - kReplayRestNs;
    const auto at = [offsetNs](std::int64_t replayNs) { return replayNs + offsetNs; };

    Read read;
    Frame& frame = read.frame;
    frame.protocol = "RC-5";
    frame.startNs = levels[first].startNs;

    // Row 0, the half-bits as sampled; row 1, the fields. Start bit 1's first half is not
    // seen (the receiver misses it): its second half begins with the first burst.
    std::int64_t halfStartNs = frame.startNs;
    for (const Call& sample : start) {
        const std::int64_t endNs = at(sample.timeNs) + kQuarterBitNs;
        frame.fields.push_back(Field{levelName(static_cast<std::int16_t>(sample.value)),
                                     halfStartNs, endNs, static_cast<std::uint32_t>(sample.value),
                                     0});
        halfStartNs = endNs;
    }
    frame.fields.push_back(Field{"start", frame.startNs, halfStartNs, 3, 1});

    std::uint32_t address = 0;
    std::uint32_t command = 0;
    int toggle = 0;
    std::int64_t fieldStartNs = halfStartNs;
    for (int b = 0; b < kDataBits; ++b) {
        const BitReading& bit = bits[static_cast<std::size_t>(b)];
        const std::int64_t changeNs = at(bit.changeNs);
        const std::int64_t endNs = at(bit.secondNs) + kQuarterBitNs;
        frame.fields.push_back(Field{levelName(bit.firstHalf), halfStartNs, changeNs,
                                     static_cast<std::uint32_t>(bit.firstHalf), 0});
        frame.fields.push_back(Field{levelName(bit.secondHalf), changeNs, endNs,
                                     static_cast<std::uint32_t>(bit.secondHalf), 0});
        halfStartNs = endNs;
        if (bit.timedOut) {
            frame.errors.push_back(
                ErrorMark{at(bit.checkNs), bitName(b) +
                                               ": no change at the "
                                               "middle of the bit within " +
                                               std::to_string(rc5::kBitTimeoutUs) + " µs"});
        }
        if (bit.wrongHalf) {
            frame.errors.push_back(
                ErrorMark{at(bit.secondNs), bitName(b) + ": its second half shows " +
                                                levelName(bit.secondHalf) + " like its first"});
        }
        const auto value = static_cast<std::uint32_t>(bit.value());
        if (b < rc5::kControlBits) {
            toggle = bit.value();
            frame.fields.push_back(Field{"toggle", fieldStartNs, endNs, value, 1});
            fieldStartNs = endNs;
        } else if (b < rc5::kControlBits + rc5::kAddressBits) {
            address = address * 2 + value;
            if (b == rc5::kControlBits + rc5::kAddressBits - 1) {
                frame.fields.push_back(Field{"address", fieldStartNs, endNs, address, 1});
                fieldStartNs = endNs;
            }
        } else {
            command = command * 2 + value;
            if (b == kDataBits - 1) {
                frame.fields.push_back(Field{"command", fieldStartNs, endNs, command, 1});
            }
        }
    }
    frame.toggle = toggle;
    frame.address = address;
    frame.command = command;
    if (!frame.errors.empty()) {
        frame.errors.back().what += " (the window shows " + rc5::resultLine(window) + ")";
    }

    // The frame ends with its last bit: at the end of its burst where the bit ends in one,
    // a quarter bit after the last sample where it ends quiet.
    const BitReading& last = bits.back();
    const std::int64_t lastSampleNs = at(last.secondNs);
    const std::size_t lastLevel = levelAt(levels, first, lastSampleNs);
    frame.endNs = lastSampleNs + kQuarterBitNs;
    if (levels[lastLevel].level == kBurstLevel) {
        frame.endNs = levels[lastLevel].startNs + levels[lastLevel].lengthNs;
    }
    read.levelsUsed = lastLevel - first + 1;
    return read;
}

}  // namespace protocols
