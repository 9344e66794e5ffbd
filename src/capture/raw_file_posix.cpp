// SPDX-License-Identifier: MIT
// A file read at offsets on POSIX systems: pread on a descriptor of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "capture/level.h"
#include "capture/raw_file.h"

namespace capture {

RawFile::RawFile(const std::filesystem::path& path) : path_(path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw ReadError(path.string() + ": cannot be opened (" + std::strerror(errno) + ")");
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw ReadError(path.string() + ": not a regular file");
    }
    handle_ = descriptor;
    size_ = static_cast<std::uint64_t>(status.st_size);
}

RawFile::~RawFile() {
    ::close(static_cast<int>(handle_));
}

std::size_t RawFile::readAt(std::uint64_t offset, void* data, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(static_cast<int>(handle_), static_cast<char*>(data) + done,
                                    size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw ReadError(path_.string() + ": byte " + std::to_string(offset + done) +
                            ": read error (" + std::strerror(errno) + ")");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace capture
