// SPDX-License-Identifier: MIT
#include "sending/signal.h"

#include <cmath>
#include <stdexcept>

#include "remotes/rows.h"

namespace sending {
namespace {

// Two presses are parted by more than any protocol's repeat period, so that a receiver reads
// them as two.
constexpr std::uint32_t kPressGapUs = 200'000;
constexpr int kMostPresses = 1'000;
constexpr int kMostRepeats = 100'000;
constexpr double kLongestHoldSeconds = 3'600;
constexpr double kUsPerSecond = 1e6;
constexpr int kPercent = 100;

void append(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& runs,
            std::uint32_t quietBeforeUs) {
    if (!out.empty()) {
        out.push_back(quietBeforeUs);
    }
    out.insert(out.end(), runs.begin(), runs.end());
}

std::uint64_t sumOf(const std::vector<std::uint32_t>& runs) {
    std::uint64_t total = 0;
    for (const std::uint32_t run : runs) {
        total += run;
    }
    return total;
}

void checkLength(const Length& length) {
    if (length.presses < 1 || length.presses > kMostPresses) {
        throw std::invalid_argument("the presses must be 1 to " + std::to_string(kMostPresses));
    }
    if (length.repeats && (*length.repeats < 0 || *length.repeats > kMostRepeats)) {
        throw std::invalid_argument("the repeats must be 0 to " + std::to_string(kMostRepeats));
    }
    if (!(length.holdSeconds >= 0 && length.holdSeconds <= kLongestHoldSeconds)) {
        throw std::invalid_argument("the hold must be 0 to 3600 seconds");
    }
    if (length.repeats && length.holdSeconds > 0) {
        throw std::invalid_argument("give the repeats or the hold, not both");
    }
    if (length.toggle && *length.toggle != 0 && *length.toggle != 1) {
        throw std::invalid_argument("the toggle must be 0 or 1");
    }
}

// The frames of one press: the repeats asked for, as many as start while the key is held, or
// the file's own count.
int framesPerPress(const Length& length, const remotes::Key& key, std::uint32_t periodUs) {
    if (length.repeats) {
        return 1 + *length.repeats;
    }
    if (length.holdSeconds > 0) {
        const double holdUs = length.holdSeconds * kUsPerSecond;
        return 1 + static_cast<int>(std::floor(holdUs / static_cast<double>(periodUs)));
    }
    return std::max(1, key.repeat.framesPerPress);
}

int dutyPercentOf(const std::optional<double>& dutyCycle) {
    if (!dutyCycle) {
        return kDefaultDutyPercent;
    }
    return static_cast<int>(std::lround(*dutyCycle * kPercent));
}

Signal signalOfCode(const remotes::Key& key, const remotes::Code& code, const Length& length) {
    const remotes::RowFields* row = remotes::rowOf(code.protocol);
    if (row == nullptr) {
        throw std::invalid_argument("no encoder for " + code.protocol + " here yet");
    }
    if (length.toggle && !row->toggle) {
        throw std::invalid_argument(code.protocol + " has no toggle bit");
    }
    const std::uint32_t periodUs =
        key.repeat.periodUs != 0 ? key.repeat.periodUs : remotes::repeatPeriodUs(code);
    const int frames = framesPerPress(length, key, periodUs);
    const int firstToggle = length.toggle.value_or(code.toggle.value_or(0));
    Signal signal;
    signal.carrierHz = row->carrierHz;
    for (int press = 0; press < length.presses; ++press) {
        remotes::Key one{key.name, code, remotes::Repeat{frames, key.repeat.periodUs}};
        if (row->toggle) {
            std::get<remotes::Code>(one.signal).toggle = (firstToggle + press) % 2;
        }
        const remotes::Raw raw = remotes::pressOf(one);
        append(signal.runsUs, raw.runsUs, kPressGapUs);
        signal.dutyPercent = dutyPercentOf(raw.dutyCycle);
    }
    return signal;
}

Signal signalOfRaw(const remotes::Key& key, const remotes::Raw& raw, const Length& length) {
    if (raw.runsUs.empty() || raw.runsUs.size() % 2 == 0) {
        throw std::invalid_argument(
            "a raw key must hold bursts and quiet in turn from a burst "
            "to a burst");
    }
    if (length.toggle) {
        throw std::invalid_argument("a raw key has no toggle bit to set");
    }
    const std::uint64_t frameUs = sumOf(raw.runsUs);
    const std::uint64_t periodUs =
        key.repeat.periodUs != 0 ? key.repeat.periodUs : frameUs + kRawPressGapUs;
    const auto quietUs = static_cast<std::uint32_t>(
        periodUs > frameUs ? periodUs - frameUs : std::uint64_t{kRawPressGapUs});
    const int frames = framesPerPress(length, key, static_cast<std::uint32_t>(periodUs));
    Signal signal;
    signal.carrierHz = raw.carrierHz.value_or(kDefaultCarrierHz);
    signal.dutyPercent = dutyPercentOf(raw.dutyCycle);
    for (int press = 0; press < length.presses; ++press) {
        for (int frame = 0; frame < frames; ++frame) {
            append(signal.runsUs, raw.runsUs, frame == 0 ? kPressGapUs : quietUs);
        }
    }
    return signal;
}

}  // namespace

Signal signalOf(const remotes::Key& key, const Length& length) {
    checkLength(length);
    if (const remotes::Code* code = key.code()) {
        return signalOfCode(key, *code, length);
    }
    return signalOfRaw(key, std::get<remotes::Raw>(key.signal), length);
}

remotes::Key keyOfLevels(std::span<const capture::Level> levels) {
    remotes::Raw raw = remotes::rawOf(levels);
    if (raw.runsUs.empty()) {
        throw std::invalid_argument("the capture holds no burst");
    }
    return remotes::Key{"", raw, remotes::Repeat{}};
}

std::vector<Frame> framesOf(const Signal& signal) {
    std::vector<Frame> frames;
    const std::span<const std::uint32_t> runs(signal.runsUs);
    std::size_t start = 0;
    for (std::size_t i = 1; i < runs.size(); i += 2) {
        if (runs[i] >= kFrameBreakUs) {
            frames.push_back({runs.subspan(start, i - start), runs[i]});
            start = i + 1;
        }
    }
    if (start < runs.size()) {
        frames.push_back({runs.subspan(start), 0});
    }
    return frames;
}

std::uint64_t lengthUs(const Signal& signal) {
    return sumOf(signal.runsUs);
}

}  // namespace sending
