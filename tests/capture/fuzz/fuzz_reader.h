// SPDX-License-Identifier: MIT
// What each reader's fuzz target does with one input: writes it to a file of its own, reads
// it whole through the carrier merger, and stops the run on any fault but a ReadError or on
// levels that break the stream's promises (in order, contiguous, of some length).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/carrier.h"
#include "capture/level.h"

namespace capture::fuzz {

inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

inline void checkLevels(const std::vector<Level>& levels, std::int64_t& endNs, bool& any) {
    for (const Level& level : levels) {
        check(level.level == 0 || level.level == 1, "a level neither 0 nor 1");
        check(level.lengthNs > 0, "a level without length");
        check(!any || level.startNs == endNs, "a level that does not start where the last ended");
        any = true;
        endNs = level.startNs + level.lengthNs;
    }
}

// The file the inputs are written to: one per process, removed at exit.
inline const std::string& inputPath(const char* suffix) {
    static const std::string path = [suffix] {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder != nullptr ? folder : "/tmp") + "/tarvik-fuzz-XXXXXX";
        const int file = mkstemp(pattern.data());
        check(file >= 0, "no temporary file");
        close(file);
        std::remove(pattern.c_str());
        pattern += suffix;
        static const std::string removed = pattern;
        std::atexit([] { std::remove(removed.c_str()); });
        return pattern;
    }();
    return path;
}

// Reads the file whole, as it is and through the carrier merger.
inline int readWhole(const std::string& path,
                     const std::function<std::unique_ptr<LevelStream>(const std::string&)>& open) {
    try {
        const std::unique_ptr<LevelStream> stream = open(path);
        std::vector<Level> levels;
        std::int64_t endNs = 0;
        bool any = false;
        // The levels as read first, then a second reading through the carrier merger.
        while (stream->read(levels, 64)) {
            checkLevels(levels, endNs, any);
            levels.clear();
        }
        const std::unique_ptr<LevelStream> again = open(path);
        CarrierMerger merged(*again);
        endNs = 0;
        any = false;
        while (merged.read(levels, 64)) {
            checkLevels(levels, endNs, any);
            levels.clear();
        }
        const CarrierReport& report = merged.report();
        check(!report.present || (report.dutyCycle >= 0 && report.dutyCycle <= 1),
              "a duty cycle outside 0 to 1");
    } catch (const ReadError&) {
        // Refused with what and where: the sound end for a damaged file.
    }
    return 0;
}

// Writes one input to the file and reads it whole.
inline int fuzzOne(const std::uint8_t* data, std::size_t size, const char* suffix,
                   const std::function<std::unique_ptr<LevelStream>(const std::string&)>& open) {
    const std::string& path = inputPath(suffix);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "the input cannot be written");
    check(std::fwrite(data, 1, size, file) == size, "the input cannot be written");
    std::fclose(file);
    return readWhole(path, open);
}

}  // namespace capture::fuzz
