// SPDX-License-Identifier: MIT
// What the capture tests share: a folder of their own for the files they make, a file's
// levels read whole, and the error a file that cannot be read gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "capture/level.h"
#include "support/temp_folder.h"

namespace capture {

// Shows a level in a failed expectation as "1@0+889000".
inline void PrintTo(const Level& level, std::ostream* os) {
    *os << level.level << '@' << level.startNs << '+' << level.lengthNs;
}

// A fresh folder, removed with what it holds when the test ends.
class ScratchFolder {
public:
    std::string path(std::string_view name) const;
    // Writes `bytes` as the file `name`; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    tarvik_test::TempFolder folder_;
};

std::string readBytes(const std::string& path);

// Every level of a stream, read in blocks of `block`.
std::vector<Level> readAll(LevelStream& stream, std::size_t block = 7);
// Every level of a capture file.
std::vector<Level> readFile(const std::string& path, const std::string& channel = {});

// Success when reading the file fails with a ReadError whose text holds `part`; otherwise
// the error's text, or that it read without one.
testing::AssertionResult failsSaying(const std::string& path, const std::string& channel,
                                     const std::string& part);

// Alternating levels from lengths in microseconds, the first at `first`.
std::vector<Level> levelsUs(std::int16_t first, const std::vector<std::int64_t>& lengthsUs);

}  // namespace capture
