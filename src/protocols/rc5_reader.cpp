// SPDX-License-Identifier: MIT
// The RC-5 frame reader: the window's decoder's port calls worked out step by step on the
// line it would read (rc5_line), from the levels alone; then the frame of its samples.
//
// The decoder (rc5/decoder.cpp) is a fixed sequence of port calls. On the simulated line
// each call but a delay takes kCallNs and a delay its microseconds, so every sample time
// follows from the time the wait for a frame ended and, in each bit, from the poll at which
// the wait for the mid-bit change ended. Those two waits are the only steps that depend on
// the line, and each is found by walking the levels forward instead of polling.
#include "protocols/rc5_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "portlines/levels.h"
#include "portlines/sim_port.h"
#include "portlines/system_clock.h"

namespace protocols {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::int64_t kUsNs = portlines::SystemClock::kMicrosecondNs;
constexpr std::int64_t kCallNs = portlines::SimPort::kDefaultCallCostNs;
constexpr std::int64_t kQuarterBitNs = rc5::kQuarterBitUs * kUsNs;
constexpr std::int64_t kDecoderHalfBitNs = rc5::kDecoderHalfBitUs * kUsNs;

// A frame begins after a pause: longer than the longest quiet stretch inside a frame (two
// half-bits, at up to 30 % slow and with narrowed bursts).
constexpr std::int64_t kMinPauseBeforeFrameNs = 3'000'000;

// The decoder's schedule, call by call. The wait for a frame reads the line and the coarse
// timer in turn from the third call on (after REALTIME and TIMEINIT).
constexpr std::int64_t kFirstFramePollNs = 2 * kCallNs;
constexpr std::int64_t kFramePollNs = 2 * kCallNs;
// The start pattern: after the wait's last line reading and its timer reading, a quarter
// bit to the first sample; after each sample, a half-bit to the next.
constexpr std::int64_t kFirstStartSampleNs = 2 * kCallNs + kQuarterBitNs;
constexpr std::int64_t kNextStartSampleNs = kCallNs + kDecoderHalfBitNs;
// After the last start sample and the timer's check, a half-bit to the control bit's timer
// reset.
constexpr std::int64_t kFirstBitAfterStartNs = 2 * kCallNs + kDecoderHalfBitNs;
// In a bit, from its timer reset: the first-half sample one call later; then the wait's
// looks, each a timer reading and a line reading; the timer's check one call after the last
// look; after the check's call, a quarter bit to the second-half sample; after that
// sample's call, a half-bit to the next bit's timer reset.
constexpr std::int64_t kFirstHalfSampleNs = kCallNs;
constexpr std::int64_t kLookNs = 2 * kCallNs;
constexpr std::int64_t kSecondHalfAfterLookNs = 2 * kCallNs + kQuarterBitNs;
constexpr std::int64_t kNextBitAfterLookNs = kSecondHalfAfterLookNs + kCallNs + kDecoderHalfBitNs;

// What the bit timer reads a time after its reset (whole microseconds).
constexpr std::int64_t timerReadsUs(std::int64_t elapsedNs) {
    return elapsedNs / kUsNs;
}

// The wait's look k (from 1) reads the timer at k looks and the line a call later; the wait
// ends at the first look whose timer reading has reached the timeout, or before it where the
// line has changed.
constexpr std::int64_t lookLineNs(std::int64_t k) {
    return k * kLookNs + kCallNs;
}
constexpr std::int64_t lastLook() {
    std::int64_t k = 1;
    while (timerReadsUs(k * kLookNs) < rc5::kBitTimeoutUs) {
        ++k;
    }
    return k;
}
constexpr std::int64_t kLastLook = lastLook();

// The line as the decoder sees it in the replay's time (rc5_line): at rest, the levels from
// the first burst while they lie inside the window, at rest after. Read forward only.
class ReplayedLine {
public:
    ReplayedLine(std::span<const capture::Level> levels, std::size_t first)
        : levels_(levels), next_(first), frameStartNs_(levels[first].startNs) {}

    // The level at timeNs, no earlier than the time asked before.
    std::int16_t at(std::int64_t timeNs) {
        while (timeNs >= endNs_ && enter()) {
        }
        return timeNs < endNs_ ? level_ : kIdleLevel;
    }
    // Where the level found by the last at() ends (the line's end for the rest after it).
    std::int64_t endNs() const { return endNs_; }
    // Whether the line has shown all its levels.
    bool ended() const { return ended_; }

private:
    // Moves to the next level that shows on the line; false at the line's end, after which
    // the line rests for good.
    bool enter() {
        while (next_ < levels_.size()) {
            const capture::Level& level = levels_[next_];
            const std::int64_t fromStartNs = level.startNs - frameStartNs_;
            if (fromStartNs >= rc5_line::kWindowNs) {
                break;
            }
            ++next_;
            const std::int64_t lengthNs =
                std::min(level.lengthNs, rc5_line::kWindowNs - fromStartNs);
            if (lengthNs <= 0) {
                continue;  // no time on the line
            }
            level_ = level.level;
            endNs_ += lengthNs;
            return true;
        }
        ended_ = true;
        level_ = kIdleLevel;
        endNs_ = std::numeric_limits<std::int64_t>::max();
        return false;
    }

    std::span<const capture::Level> levels_;
    std::size_t next_;
    std::int64_t frameStartNs_;
    std::int16_t level_ = kIdleLevel;
    std::int64_t endNs_ = rc5_line::kRestNs;  // the rest before the first burst
    bool ended_ = false;
};

// The first time at or after fromNs on the grid startNs + n * stepNs.
std::int64_t nextOnGrid(std::int64_t fromNs, std::int64_t startNs, std::int64_t stepNs) {
    if (fromNs <= startNs) {
        return startNs;
    }
    return startNs + (fromNs - startNs + stepNs - 1) / stepNs * stepNs;
}

// The wait for a frame: the first of its line readings that does not show the line at rest.
// It lasts five seconds, far longer than the replayed line: a line that shows nothing but
// rest there has no frame.
std::optional<std::int64_t> frameWaitEnd(ReplayedLine& line) {
    std::int64_t pollNs = kFirstFramePollNs;
    for (;;) {
        if (line.at(pollNs) != kIdleLevel) {
            return pollNs;
        }
        if (line.ended()) {
            return std::nullopt;
        }
        pollNs = nextOnGrid(line.endNs(), kFirstFramePollNs, kFramePollNs);
    }
}

// One bit from its timer reset: the first-half sample, the look that ends the wait for the
// change, the check and the second-half sample. Returns the next bit's timer reset.
std::int64_t readBit(ReplayedLine& line, std::int64_t resetNs, Rc5BitReading& bit) {
    const std::int64_t firstNs = resetNs + kFirstHalfSampleNs;
    bit.firstHalf = {firstNs, line.at(firstNs)};
    // The decoder waits while the line shows a burst after a burst, and while it rests
    // after anything else.
    const std::int16_t waitLevel = bit.firstHalf.level == kBurstLevel ? kBurstLevel : kIdleLevel;
    std::int64_t k = 1;
    while (k < kLastLook && line.at(resetNs + lookLineNs(k)) == waitLevel) {
        if (line.ended()) {
            k = kLastLook;  // the line rests for good: the wait runs out
            break;
        }
        // No look sees a change before the level ends.
        const std::int64_t nextNs = nextOnGrid(line.endNs(), resetNs + lookLineNs(1), kLookNs);
        k = std::min(std::max(k + 1, (nextNs - resetNs - lookLineNs(1)) / kLookNs + 1), kLastLook);
    }
    const std::int64_t lookNs = resetNs + lookLineNs(k);
    bit.changeNs = lookNs;
    bit.checkNs = lookNs + kCallNs;
    bit.timedOut = timerReadsUs(bit.checkNs - resetNs) > rc5::kBitTimeoutUs - 1;
    const std::int64_t secondNs = lookNs + kSecondHalfAfterLookNs;
    bit.secondHalf = {secondNs, line.at(secondNs)};
    bit.wrongHalf = bit.secondHalf.level == bit.firstHalf.level;
    return lookNs + kNextBitAfterLookNs;
}

// What the window shows after the decoder read these bits: each field built bit by bit, an
// error in any bit setting every field to -1 before the bit is added (rc5::RC5Bit's rules;
// the decoder's second-half check compares with the level it expects, not the first half).
rc5::FrameResult windowResult(const std::array<Rc5BitReading, kRc5DataBits>& bits) {
    rc5::FrameResult result{0, 0, 0};
    std::size_t next = 0;
    const auto bitOf = [&](std::int16_t& field) {
        const Rc5BitReading& bit = bits[next++];
        const bool burstFirst = bit.firstHalf.level == kBurstLevel;
        const bool wrongSecond =
            burstFirst ? bit.secondHalf.level == kBurstLevel : bit.secondHalf.level == kIdleLevel;
        if (bit.timedOut || wrongSecond) {
            rc5::RC5Error(result);
        }
        const std::int16_t value = burstFirst ? 0 : 1;
        field = static_cast<std::int16_t>(field + value);
    };
    const auto readField = [&](std::int16_t& field, int bitCount) {
        field = 0;
        for (int i = 0; i < bitCount; ++i) {
            field = static_cast<std::int16_t>(field * 2);
            bitOf(field);
        }
    };
    std::int16_t control = 0;
    bitOf(control);
    result.Ctr = control;
    readField(result.Adr, rc5::kAddressBits);
    readField(result.Dat, rc5::kCommandBits);
    return result;
}

std::string bitName(std::size_t index) {
    constexpr auto kControl = static_cast<std::size_t>(rc5::kControlBits);
    constexpr auto kAddressEnd = kControl + static_cast<std::size_t>(rc5::kAddressBits);
    if (index < kControl) {
        return "toggle bit";
    }
    if (index < kAddressEnd) {
        return "address bit " + std::to_string(kAddressEnd - 1 - index);
    }
    return "command bit " + std::to_string(kRc5DataBits - 1 - index);
}

std::string levelName(std::int16_t level) {
    return level == kIdleLevel ? "1" : "0";
}

Field halfField(std::int16_t level, std::int64_t startNs, std::int64_t endNs) {
    return Field{levelName(level), startNs, endNs, static_cast<std::uint32_t>(level), 0};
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

void moveReading(Rc5Reading& reading, std::int64_t offsetNs) {
    for (Rc5Sample& sample : reading.start) {
        sample.atNs += offsetNs;
    }
    for (Rc5BitReading& bit : reading.bits) {
        bit.firstHalf.atNs += offsetNs;
        bit.changeNs += offsetNs;
        bit.checkNs += offsetNs;
        bit.secondHalf.atNs += offsetNs;
    }
}

bool mayStartRc5Frame(std::span<const capture::Level> levels, std::size_t first) {
    if (first >= levels.size() || levels[first].level != kBurstLevel) {
        return false;
    }
    return first == 0 || (levels[first - 1].level == kIdleLevel &&
                          levels[first - 1].lengthNs >= kMinPauseBeforeFrameNs);
}

std::optional<Rc5Reading> rc5Samples(std::span<const capture::Level> levels, std::size_t first) {
    if (!mayStartRc5Frame(levels, first)) {
        return std::nullopt;
    }
    ReplayedLine line(levels, first);
    const std::optional<std::int64_t> waitEndNs = frameWaitEnd(line);
    if (!waitEndNs) {
        return std::nullopt;
    }
    constexpr std::array<std::int16_t, kRc5StartSamples> kStartPattern{kBurstLevel, kIdleLevel,
                                                                       kBurstLevel};
    Rc5Reading reading;
    std::int64_t sampleNs = *waitEndNs + kFirstStartSampleNs;
    for (std::size_t i = 0; i < kRc5StartSamples; ++i) {
        const std::int16_t level = line.at(sampleNs);
        if (level != kStartPattern[i]) {
            return std::nullopt;
        }
        reading.start[i] = {sampleNs, level};
        sampleNs += kNextStartSampleNs;
    }
    std::int64_t resetNs = reading.start.back().atNs + kFirstBitAfterStartNs;
    for (Rc5BitReading& bit : reading.bits) {
        resetNs = readBit(line, resetNs, bit);
    }
    reading.window = windowResult(reading.bits);

    moveReading(reading, levels[first].startNs - rc5_line::kRestNs);
    return reading;
}

Read rc5Frame(std::span<const capture::Level> levels, std::size_t first,
              const Rc5Reading& reading) {
    constexpr auto kControl = static_cast<std::size_t>(rc5::kControlBits);
    constexpr auto kAddressEnd = kControl + static_cast<std::size_t>(rc5::kAddressBits);
    // Each half, the start and the three fields.
    constexpr std::size_t kFields = kRc5StartSamples + 2 * kRc5DataBits + 4;

    Read read;
    Frame& frame = read.frame;
    frame.protocol = "RC-5";
    frame.startNs = levels[first].startNs;
    frame.fields.reserve(kFields);

    // Row 0, the half-bits as sampled; row 1, the fields. Start bit 1's first half is not
    // seen (the receiver misses it): its second half begins with the first burst.
    std::int64_t halfStartNs = frame.startNs;
    for (const Rc5Sample& sample : reading.start) {
        const std::int64_t endNs = sample.atNs + kQuarterBitNs;
        frame.fields.push_back(halfField(sample.level, halfStartNs, endNs));
        halfStartNs = endNs;
    }
    frame.fields.push_back(Field{"start", frame.startNs, halfStartNs, 3, 1});

    std::uint32_t address = 0;
    std::uint32_t command = 0;
    int toggle = 0;
    std::int64_t fieldStartNs = halfStartNs;
    for (std::size_t b = 0; b < kRc5DataBits; ++b) {
        const Rc5BitReading& bit = reading.bits[b];
        const std::int64_t endNs = bit.secondHalf.atNs + kQuarterBitNs;
        frame.fields.push_back(halfField(bit.firstHalf.level, halfStartNs, bit.changeNs));
        frame.fields.push_back(halfField(bit.secondHalf.level, bit.changeNs, endNs));
        halfStartNs = endNs;
        if (bit.timedOut) {
            frame.errors.push_back(
                ErrorMark{bit.checkNs, bitName(b) + ": no change at the middle of the bit within " +
                                           std::to_string(rc5::kBitTimeoutUs) + " µs"});
        }
        if (bit.wrongHalf) {
            frame.errors.push_back(ErrorMark{
                bit.secondHalf.atNs, bitName(b) + ": its second half shows " +
                                         levelName(bit.secondHalf.level) + " like its first"});
        }
        const int value = bit.firstHalf.level == kIdleLevel ? 1 : 0;
        const auto bitValue = static_cast<std::uint32_t>(value);
        if (b < kControl) {
            toggle = value;
            frame.fields.push_back(Field{"toggle", fieldStartNs, endNs, bitValue, 1});
            fieldStartNs = endNs;
        } else if (b < kAddressEnd) {
            address = address * 2 + bitValue;
            if (b == kAddressEnd - 1) {
                frame.fields.push_back(Field{"address", fieldStartNs, endNs, address, 1});
                fieldStartNs = endNs;
            }
        } else {
            command = command * 2 + bitValue;
            if (b == kRc5DataBits - 1) {
                frame.fields.push_back(Field{"command", fieldStartNs, endNs, command, 1});
            }
        }
    }
    frame.toggle = toggle;
    frame.address = address;
    frame.command = command;
    if (!frame.errors.empty()) {
        frame.errors.back().what += " (the window shows " + rc5::resultLine(reading.window) + ")";
    }

    // The frame ends with its last bit: at the end of its burst where the bit ends in one,
    // a quarter bit after the last sample where it ends quiet.
    const std::int64_t lastSampleNs = reading.bits.back().secondHalf.atNs;
    const std::size_t lastLevel = levelAt(levels, first, lastSampleNs);
    frame.endNs = lastSampleNs + kQuarterBitNs;
    if (levels[lastLevel].level == kBurstLevel) {
        frame.endNs = levels[lastLevel].startNs + levels[lastLevel].lengthNs;
    }
    read.levelsUsed = lastLevel - first + 1;
    return read;
}

std::optional<Read> rc5Frame(std::span<const capture::Level> levels, std::size_t first,
                             const std::optional<Rc5Reading>& reading) {
    if (!reading) {
        return std::nullopt;
    }
    return rc5Frame(levels, first, *reading);
}

std::optional<Read> readRc5(std::span<const capture::Level> levels, std::size_t first) {
    return rc5Frame(levels, first, rc5Samples(levels, first));
}

}  // namespace protocols
