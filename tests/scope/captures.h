// SPDX-License-Identifier: MIT
// Capture files for the scope's window and export tests: the demo's virtual remote, and a
// frame that the decoder marks with an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/level.h"
#include "demo/virtual_remote.h"
#include "rc5/encoder.h"
#include "support/capture_levels.h"

namespace scope_test {

using tarvik_test::appendLevel;

// The demo's virtual remote from the port's opening up to endNs: a press every 3 s from 1.5 s.
inline std::vector<capture::Level> demoLevels(std::int64_t endNs) {
    return tarvik_test::levelsOf(demo::VirtualRemote{}, endNs);
}

// 100 ms of rest, the frame 1/5/12 with its 16th level 700 µs too long (the decoder loses
// the mid-bit change there), 200 ms of rest.
inline std::vector<capture::Level> errorFrameLevels() {
    std::vector<capture::Level> levels;
    appendLevel(levels, 1, 100'000'000);
    const portlines::Timeline frame = rc5::encodeFrame({1, 5, 12});
    std::size_t index = 0;
    for (const portlines::Timeline::Segment& s : frame.segments()) {
        constexpr std::size_t kStretched = 15;
        const std::int64_t stretchNs = index++ == kStretched ? 700'000 : 0;
        appendLevel(levels, s.level, s.endNs - s.startNs + stretchNs);
    }
    appendLevel(levels, 1, 200'000'000);
    return levels;
}

inline void writeCapture(const std::string& path, const std::vector<capture::Level>& levels) {
    const auto writer = capture::createCaptureFile(path, capture::CaptureInfo{"file", "", 1'000});
    for (const capture::Level& level : levels) {
        writer->append(level);
    }
    writer->commit();
}

}  // namespace scope_test
