// SPDX-License-Identifier: MIT
// A capture read as the key-press search reads it, for the protocols' tests and benchmarks:
// at each burst the readers of a table in turn, the first frame read wins and the reading
// goes on after it; a burst that no reader takes is passed by one level.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/decoder.h"
#include "protocols/frame.h"

namespace tarvik_test {

template <typename OnFrame>
void scanLevels(std::span<const capture::Level> levels, std::span<const protocols::Protocol> table,
                OnFrame&& onFrame) {
    std::size_t i = 0;
    while (i < levels.size()) {
        std::size_t used = 1;
        if (levels[i].level == portlines::kBurstLevel) {
            for (const protocols::Protocol& protocol : table) {
                if (std::optional<protocols::Read> read =
                        protocols::readFrame(protocol, levels, i)) {
                    used = read->levelsUsed > 0 ? read->levelsUsed : 1;
                    onFrame(std::move(read->frame));
                    break;
                }
            }
        }
        i += used;
    }
}

inline std::vector<protocols::Frame> scanFrames(std::span<const capture::Level> levels,
                                                std::span<const protocols::Protocol> table) {
    std::vector<protocols::Frame> frames;
    scanLevels(levels, table,
               [&](protocols::Frame&& frame) { frames.push_back(std::move(frame)); });
    return frames;
}

}  // namespace tarvik_test
