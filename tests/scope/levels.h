// SPDX-License-Identifier: MIT
// Captures for the scope's tests: levels from the RC-5 encoder, and a frame with its fields
// laid out as a decoder lays them.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/level.h"
#include "portlines/timeline.h"
#include "protocols/frame.h"
#include "rc5/encoder.h"

namespace scope::testing {

inline std::vector<capture::Level> levelsOf(const portlines::Timeline& line,
                                            std::int64_t offsetNs = 0) {
    std::vector<capture::Level> levels;
    for (const portlines::Timeline::Segment& s : line.segments()) {
        levels.push_back({s.level, s.startNs + offsetNs, s.endNs - s.startNs});
    }
    return levels;
}

// The frame 1/5/12 at startNs as the RC-5 reader reports it: 14 bits of 1778 µs, the
// fields start, toggle, address and command, and optionally an error mark at errorAtNs.
inline protocols::Frame rc5Frame(std::int64_t startNs, std::int64_t bitNs = 1'778'000) {
    protocols::Frame frame;
    frame.protocol = "RC-5";
    frame.startNs = startNs;
    frame.endNs = startNs + 14 * bitNs;
    frame.toggle = 1;
    frame.address = 5;
    frame.command = 12;
    const int bits[14] = {1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0};
    for (int i = 0; i < 14; ++i) {
        frame.fields.push_back({bits[i] != 0 ? "1" : "0", startNs + i * bitNs,
                                startNs + (i + 1) * bitNs, static_cast<std::uint32_t>(bits[i]), 0});
    }
    const auto field = [&](const char* name, int first, int count, std::uint32_t value) {
        frame.fields.push_back(
            {name, startNs + first * bitNs, startNs + (first + count) * bitNs, value, 1});
    };
    field("start", 0, 2, 3);
    field("toggle", 2, 1, 1);
    field("address", 3, 5, 5);
    field("command", 8, 6, 12);
    return frame;
}

}  // namespace scope::testing
