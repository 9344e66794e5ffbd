// SPDX-License-Identifier: MIT
// What the capture tests share.
#include "capture_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "capture/files.h"

namespace capture {

std::string ScratchFolder::path(std::string_view name) const {
    return (folder_.path() / std::string(name)).string();
}

std::string ScratchFolder::write(std::string_view name, std::string_view bytes) const {
    const std::string file = path(name);
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error(file + ": cannot be written");
    }
    return file;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<Level> readAll(LevelStream& stream, std::size_t block) {
    std::vector<Level> levels;
    while (stream.read(levels, block)) {
    }
    return levels;
}

std::vector<Level> readFile(const std::string& path, const std::string& channel) {
    const std::unique_ptr<LevelStream> stream = openCaptureFile(path, OpenOptions{channel});
    return readAll(*stream);
}

std::vector<Level> levelsUs(std::int16_t first, const std::vector<std::int64_t>& lengthsUs) {
    constexpr std::int64_t kNsPerUs = 1000;
    std::vector<Level> levels;
    std::int16_t level = first;
    std::int64_t startNs = 0;
    for (const std::int64_t lengthUs : lengthsUs) {
        levels.push_back(Level{level, startNs, lengthUs * kNsPerUs});
        startNs += lengthUs * kNsPerUs;
        level = static_cast<std::int16_t>(1 - level);
    }
    return levels;
}

testing::AssertionResult failsSaying(const std::string& path, const std::string& channel,
                                     const std::string& part) {
    try {
        readFile(path, channel);
    } catch (const ReadError& error) {
        if (std::string(error.what()).find(part) != std::string::npos) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << error.what();
    }
    return testing::AssertionFailure() << "read without an error";
}

}  // namespace capture
