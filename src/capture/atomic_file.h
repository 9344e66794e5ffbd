// SPDX-License-Identifier: MIT
// A file put in place whole or not at all: written under a temporary name beside the target,
// flushed to the disk, then renamed over it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace capture {

class AtomicFile {
public:
    // Picks a free temporary name in the target's folder; throws std::runtime_error when the
    // folder cannot take it.
    explicit AtomicFile(const std::string& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, for writers that open it themselves (the zip library).
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    const std::filesystem::path& targetPath() const { return target_; }

    // Flushes the written temporary file to the disk and renames it over the target. Throws
    // std::runtime_error when that fails; the old file then stays.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

// The written bytes of `path` to the disk before it is renamed (fsync, FlushFileBuffers).
void syncToDisk(const std::filesystem::path& path);

// A stream on an AtomicFile's temporary file for the text writers.
class AtomicTextFile {
public:
    explicit AtomicTextFile(const std::string& target);
    std::ofstream& stream() { return stream_; }
    // Closes the stream (throwing when a write failed), then AtomicFile::commit().
    void commit();

private:
    AtomicFile file_;
    std::ofstream stream_;
};

}  // namespace capture
