// SPDX-License-Identifier: MIT
// The capture file the reading benchmarks open: the demo's virtual remote for a while,
// sampled as a logic analyser would, written by the capture library's writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "capture/files.h"
#include "capture/level.h"
#include "demo/virtual_remote.h"

namespace bench {

// The remote's line from 0 to captureNs into path (its type from the extension), at one
// sample every sampleNs.
inline void writeDemoCapture(const std::string& path, std::int64_t captureNs,
                             std::int64_t sampleNs) {
    const demo::VirtualRemote remote;
    const auto writer =
        capture::createCaptureFile(path, capture::CaptureInfo{"demo", "IR", sampleNs});
    std::int64_t now = 0;
    while (now < captureNs) {
        const demo::VirtualRemote::Span span = remote.spanAt(now);
        const std::int64_t end = std::min(span.endNs, captureNs);
        writer->append(capture::Level{span.level, now, end - now});
        now = end;
    }
    writer->commit();
}

}  // namespace bench
