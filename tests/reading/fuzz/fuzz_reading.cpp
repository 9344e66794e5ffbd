// SPDX-License-Identifier: MIT
// Fuzz target: the one reading on levels of any kind, the carrier merged or not, handed in
// blocks of any size with a known-until time after each as a live source gives it; stops the
// run on any fault, or on a reading that breaks its promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "capture/level.h"
#include "protocols/fuzz/fuzz_levels.h"
#include "reading/reading.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

// The first byte: whether the carrier may be merged (bit 0), whether a known-until time
// follows each block (bit 1), and the blocks' size (the rest). Then three bytes per level,
// as tarvik_fuzz::levelsOfTriples reads them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool carrier = (data[0] & 1) != 0;
    const bool live = (data[0] & 2) != 0;
    const std::size_t block = static_cast<std::size_t>(data[0] >> 2) + 1;
    const std::vector<capture::Level> levels = tarvik_fuzz::levelsOfTriples(data + 1, size - 1);
    const std::int64_t timeNs = levels.empty() ? 0 : levels.back().startNs + levels.back().lengthNs;

    reading::Reading reading({carrier, true});
    std::uint64_t presses = 0;
    std::int64_t lastStartNs = 0;
    std::int64_t decodedEndNs = 0;
    const auto take = [&] {
        for (const protocols::KeyPress& press : reading.takePresses()) {
            check(press.startNs >= lastStartNs, "key presses out of order");
            check(press.startNs <= press.endNs, "a key press ends before it starts");
            lastStartNs = press.startNs;
            ++presses;
        }
        for (const capture::Level& level : reading.takeDecoded()) {
            check(level.lengthNs > 0, "a decoded level of no length");
            check(level.startNs >= decodedEndNs, "decoded levels out of order");
            decodedEndNs = level.startNs + level.lengthNs;
        }
    };
    for (std::size_t at = 0; at < levels.size(); at += block) {
        const std::size_t end = std::min(levels.size(), at + block);
        reading.add(std::span<const capture::Level>(levels).subspan(at, end - at));
        if (live) {
            const capture::Level& last = levels[end - 1];
            reading.advanceTo(last.startNs + last.lengthNs + last.lengthNs / 2);
        }
        take();
    }
    reading.finish();
    take();
    const reading::Summary& summary = reading.summary();
    check(summary.presses == presses, "the summary counts other presses than were taken");
    check(summary.recordedLevels == levels.size(), "the summary counts other levels than came");
    check(summary.endNs >= timeNs, "the summary ends before the levels do");
    check(carrier || !summary.carrier.present, "a carrier merged where none may be");
    return 0;
}
