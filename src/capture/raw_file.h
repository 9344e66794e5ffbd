// SPDX-License-Identifier: MIT
// A file opened to read at any offset, by its path as the platform spells it (wide names on
// Windows); reads at offsets do not move a shared position, so several threads may read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace capture {

class RawFile {
public:
    // Throws ReadError when the file cannot be opened.
    explicit RawFile(const std::filesystem::path& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    std::uint64_t size() const { return size_; }

    // Up to `size` bytes from `offset`: fewer only at the file's end. Throws ReadError on a
    // read error.
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const;

private:
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // a descriptor or a HANDLE
    std::uint64_t size_ = 0;
};

}  // namespace capture
