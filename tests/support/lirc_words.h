// SPDX-License-Identifier: MIT
// A kernel IR device double for tests: it answers the driver's questions from tables and
// hands out batches of mode2 words (or an error, which it keeps giving, as a device that went
// away does), on a virtual clock that only the waits in which no word came move on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "capture/lirc.h"

namespace tarvik_test {

using capture::kLircFrequencyWord;
using capture::kLircModeMode2;
using capture::kLircOverflowWord;
using capture::kLircPulseWord;
using capture::kLircSpaceWord;
using capture::kLircTimeoutWord;
using capture::kLircValueMask;
using capture::LircQuery;
using capture::LircSetting;

inline constexpr std::uint32_t kLoopbackFeatures =
    0xb704'0702;  // rc-loopback's, as read in the rig

inline std::uint32_t pulse(std::uint32_t us) {
    return kLircPulseWord | us;
}
inline std::uint32_t space(std::uint32_t us) {
    return kLircSpaceWord | us;
}
inline std::uint32_t timeout(std::uint32_t us) {
    return kLircTimeoutWord | us;
}
inline std::uint32_t frequency(std::uint32_t hz) {
    return kLircFrequencyWord | hz;
}
inline constexpr std::uint32_t kOverflow = kLircOverflowWord | kLircValueMask;

using Words = std::vector<std::uint32_t>;

// A NEC frame as the kernel's words give it: 9 ms burst, 4.5 ms space, 32 bits (address,
// its inverse, command, its inverse, each least significant bit first), the closing burst.
inline Words necWords(std::uint32_t address, std::uint32_t command) {
    Words words{pulse(9'000), space(4'500)};
    const std::uint32_t bits =
        address | ((~address & 0xFFU) << 8U) | (command << 16U) | ((~command & 0xFFU) << 24U);
    for (int bit = 0; bit < 32; ++bit) {
        words.push_back(pulse(560));
        words.push_back(space(((bits >> bit) & 1U) != 0 ? 1'690 : 560));
    }
    words.push_back(pulse(560));
    return words;
}

inline Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RC-5 address 5, command 12, toggle 1, as the kernel's words give it (889 µs half-bits).
inline Words rc5Words() {
    // Bits after the receiver's missed first half: 1 1 1 00101 001100 (start, field, toggle,
    // address, command); a 1 is space-then-pulse, a 0 pulse-then-space.
    const char* bits = "11100101001100";
    std::vector<int> halves;  // 1: burst
    for (const char* b = bits; *b != 0; ++b) {
        halves.push_back(*b == '1' ? 0 : 1);
        halves.push_back(*b == '1' ? 1 : 0);
    }
    Words words;
    std::size_t i = 1;  // the first half is the idle line before the frame
    while (i < halves.size()) {
        std::size_t run = 1;
        while (i + run < halves.size() && halves[i + run] == halves[i]) {
            ++run;
        }
        const auto us = static_cast<std::uint32_t>(889 * run);
        words.push_back(halves[i] == 1 ? pulse(us) : space(us));
        i += run;
    }
    return words;
}

// A device that answers from tables and hands out one batch of words (or an error) a read.
class WordDevice final : public capture::LircDevice {
public:
    struct Batch {
        std::vector<std::uint32_t> words;
        int error = 0;
    };

    WordDevice() {
        answers[LircQuery::Features] = kLoopbackFeatures;
        answers[LircQuery::RecMode] = kLircModeMode2;
        answers[LircQuery::RecResolution] = 1;
        answers[LircQuery::RecTimeout] = 125'000;
        answers[LircQuery::MinRecTimeout] = 1;
        answers[LircQuery::MaxRecTimeout] = kLircValueMask;
    }

    int query(LircQuery what, std::uint32_t& value) override {
        if (const auto error = queryErrors.find(what); error != queryErrors.end()) {
            return error->second;
        }
        value = answers.at(what);
        return 0;
    }
    int set(LircSetting what, std::uint32_t value) override {
        if (const auto error = setErrors.find(what); error != setErrors.end()) {
            return error->second;
        }
        settings.emplace_back(what, value);
        if (what == LircSetting::RecTimeout) {
            answers[LircQuery::RecTimeout] = value;
        }
        return 0;
    }
    int readWords(std::span<std::uint32_t> words, std::size_t& count, int waitUs) override {
        count = 0;
        ++reads;
        if (batches.empty()) {
            clockNs += std::int64_t{waitUs} * 1'000;  // nothing came in the whole wait
            return 0;
        }
        Batch& batch = batches.front();
        if (batch.error != 0) {
            return batch.error;  // stays: a device that went away keeps failing
        }
        count = std::min(words.size(), batch.words.size());
        std::copy_n(batch.words.begin(), count, words.begin());
        batch.words.erase(batch.words.begin(), batch.words.begin() + static_cast<long>(count));
        if (batch.words.empty()) {
            batches.pop_front();
        }
        return 0;
    }
    std::int64_t nowNs() override { return clockNs; }
    const std::string& path() const override { return devicePath; }

    std::map<LircQuery, std::uint32_t> answers;
    std::int64_t clockNs = 0;  // virtual: moved by the waits in which no word came
    std::map<LircQuery, int> queryErrors;
    std::map<LircSetting, int> setErrors;
    std::vector<std::pair<LircSetting, std::uint32_t>> settings;
    std::deque<Batch> batches;
    int reads = 0;

    std::string devicePath = "/dev/lirc0";
};

}  // namespace tarvik_test
