// SPDX-License-Identifier: MIT
// The written bytes to the disk on Windows: FlushFileBuffers.
#include <windows.h>

#include <stdexcept>

#include "capture/atomic_file.h"

namespace capture {

void syncToDisk(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(path.string() + ": cannot be opened to flush it");
    }
    const BOOL flushed = FlushFileBuffers(file);
    CloseHandle(file);
    if (!flushed) {
        throw std::runtime_error(path.string() + ": cannot be flushed to the disk");
    }
}

}  // namespace capture
