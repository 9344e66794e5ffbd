// SPDX-License-Identifier: MIT
// What each reader's fuzz target does with one input: writes it to a file of its own, reads
// it whole through the carrier merger, writes what it read as a VCD and reads that back, and
// stops the run on any fault but a ReadError or on levels that break the stream's promises (in
// order, of some length, and contiguous unless the format marks lost stretches).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capture/carrier.h"
#include "capture/files.h"
#include "capture/level.h"

namespace capture::fuzz {

// Levels of an input written back as a VCD: enough for every kind of time, few enough to be
// quick.
constexpr std::size_t kLevelsWrittenBack = 4096;

inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// Whether a format's levels may leave lost stretches between them.
enum class Gaps { None, Marked };

inline void checkLevels(const std::vector<Level>& levels, std::int64_t& endNs, bool& any,
                        Gaps gaps) {
    for (const Level& level : levels) {
        check(level.level == 0 || level.level == 1, "a level neither 0 nor 1");
        check(level.lengthNs > 0, "a level without length");
        check(level.startNs >= endNs, "a level that begins before the last ended");
        check(!any || gaps == Gaps::Marked || level.startNs == endNs,
              "a level that does not start where the last ended");
        check(level.lengthNs <= std::numeric_limits<std::int64_t>::max() - level.startNs,
              "a level that ends past 2^63 ns");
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

// The levels written as a VCD and read back: any time a reader gives, the writer takes.
inline void writeBack(const std::string& path, const std::vector<Level>& levels) {
    const std::string copy = path + ".copy.vcd";
    {
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(copy, CaptureInfo{"fuzz", "IR", 1000});
        for (const Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
    }
    const std::unique_ptr<LevelStream> again = openCaptureFile(copy);
    std::vector<Level> read;
    std::int64_t endNs = 0;
    bool any = false;
    while (again->read(read, 64)) {
        checkLevels(read, endNs, any, Gaps::Marked);
        read.clear();
    }
    std::remove(copy.c_str());
}

// Reads the file whole, as it is and through the carrier merger.
inline int readWhole(const std::string& path,
                     const std::function<std::unique_ptr<LevelStream>(const std::string&)>& open,
                     Gaps gaps = Gaps::None) {
    try {
        const std::unique_ptr<LevelStream> stream = open(path);
        std::vector<Level> levels;
        std::vector<Level> kept;  // the first levels, written back as a VCD
        std::int64_t endNs = 0;
        bool any = false;
        // The levels as read first, then a second reading through the carrier merger.
        while (stream->read(levels, 64)) {
            checkLevels(levels, endNs, any, gaps);
            if (kept.size() < kLevelsWrittenBack) {
                kept.insert(kept.end(), levels.begin(), levels.end());
            }
            levels.clear();
        }
        writeBack(path, kept);
        const std::unique_ptr<LevelStream> again = open(path);
        CarrierMerger merged(*again);
        endNs = 0;
        any = false;
        while (merged.read(levels, 64)) {
            checkLevels(levels, endNs, any, gaps);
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

// Writes one input to the file, `repeats` times over, and reads it whole.
inline int fuzzOne(const std::uint8_t* data, std::size_t size, const char* suffix,
                   const std::function<std::unique_ptr<LevelStream>(const std::string&)>& open,
                   Gaps gaps = Gaps::None, std::size_t repeats = 1) {
    const std::string& path = inputPath(suffix);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "the input cannot be written");
    for (std::size_t i = 0; i < repeats; ++i) {
        check(std::fwrite(data, 1, size, file) == size, "the input cannot be written");
    }
    std::fclose(file);
    return readWhole(path, open, gaps);
}

}  // namespace capture::fuzz
