// SPDX-License-Identifier: MIT
// Fuzz target: the mode2 text reader, read whole as the other readers are, and once more on
// its own, where a lost stretch (an overflow line) may leave a gap between levels but never
// a level that starts before the last one ended.
#include <cstdio>
#include <string_view>
#include <vector>

#include "capture/mode2_file.h"
#include "fuzz_reader.h"

namespace {

int readAllowingGaps(const std::string& path) {
    try {
        const std::unique_ptr<capture::LevelStream> stream = capture::openMode2Text(path);
        std::vector<capture::Level> levels;
        std::int64_t endNs = 0;
        while (stream->read(levels, 64)) {
            for (const capture::Level& level : levels) {
                capture::fuzz::check(level.level == 0 || level.level == 1,
                                     "a level neither 0 nor 1");
                capture::fuzz::check(level.lengthNs > 0, "a level without length");
                capture::fuzz::check(level.startNs >= endNs,
                                     "a level that starts before the last ended");
                endNs = level.startNs + level.lengthNs;
            }
            levels.clear();
        }
    } catch (const capture::ReadError&) {
        // Refused with the line and why.
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = capture::fuzz::inputPath(".mode2");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    capture::fuzz::check(file != nullptr, "the input cannot be written");
    capture::fuzz::check(std::fwrite(data, 1, size, file) == size, "the input cannot be written");
    std::fclose(file);
    // The promise of levels without gaps holds where no overflow line is.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find("overflow") == std::string_view::npos) {
        capture::fuzz::readWhole(
            path, [](const std::string& name) { return capture::openMode2Text(name); });
    }
    return readAllowingGaps(path);
}
