// SPDX-License-Identifier: MIT
// Zip files by their path on POSIX systems: the bytes of the name as they are.
#include "capture/zip_io.h"

namespace capture {

zipFile createZipToWrite(const std::filesystem::path& path) {
    return zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
}

}  // namespace capture
