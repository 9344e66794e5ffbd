// SPDX-License-Identifier: MIT
// The written bytes to the disk on POSIX systems: fsync.
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "capture/atomic_file.h"

namespace capture {

void syncToDisk(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error(path.string() + ": cannot be opened to flush it");
    }
    const int synced = ::fsync(descriptor);
    ::close(descriptor);
    if (synced != 0) {
        throw std::runtime_error(path.string() + ": cannot be flushed to the disk");
    }
}

}  // namespace capture
