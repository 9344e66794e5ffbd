// SPDX-License-Identifier: MIT
// Fuzz target: the key-press search on levels of any kind, pushed in blocks or one at a time
// with the time in between as a live source gives them; stops the run on any fault, on key
// presses that break their promises, or where the RC-5 reader and the window's decoder
// replayed read the same levels differently.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/level.h"
#include "fuzz_levels.h"
#include "protocols/key_presses.h"
#include "protocols/rc5_reader.h"
#include "protocols/rc5_replay.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

void checkPresses(const std::vector<protocols::KeyPress>& presses, std::int64_t& lastStartNs) {
    for (const protocols::KeyPress& press : presses) {
        check(press.startNs >= lastStartNs, "key presses out of order");
        check(press.startNs <= press.endNs, "a key press ends before it starts");
        check(!press.frames.empty(), "a key press without frames");
        check(press.frames.size() ==
                  std::min(static_cast<std::size_t>(press.repeats) + 1, protocols::kMaxFramesKept),
              "repeats do not count the frames");
        lastStartNs = press.startNs;
    }
}

}  // namespace

// Three bytes per level: the level and a unit (1, 10, 100 or 1000 µs) in the first, the
// length in units in the other two. The first byte of all says how the levels are pushed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool live = (data[0] & 1) != 0;
    const std::vector<capture::Level> levels = tarvik_fuzz::levelsOfTriples(data + 1, size - 1);

    std::int64_t lastStartNs = 0;
    if (live) {
        protocols::KeyPressSearch search;
        for (const capture::Level& level : levels) {
            search.push(level);
            search.advanceTo(level.startNs + level.lengthNs + level.lengthNs / 2);
            checkPresses(search.takeKeyPresses(), lastStartNs);
        }
        search.finish();
        checkPresses(search.takeKeyPresses(), lastStartNs);
    } else {
        checkPresses(protocols::findKeyPresses(levels), lastStartNs);
    }
    // The RC-5 reader alone, at every level: it never looks past the levels it is given, and
    // it takes the samples the window's decoder takes when replayed on the same levels.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto samples = protocols::rc5Samples(levels, i);
        check(samples == protocols::replayRc5Samples(levels, i),
              "the RC-5 reader and the replayed decoder differ");
        if (const auto read = protocols::readRc5(levels, i)) {
            check(read->levelsUsed >= 1 && i + read->levelsUsed <= levels.size(),
                  "the reader used levels it was not given");
        }
    }
    return 0;
}
