// SPDX-License-Identifier: MIT
// Zip files by their path on POSIX systems: the bytes of the name as they are.
#include "capture/zip_io.h"

namespace capture {

unzFile openZipToRead(const std::filesystem::path& path) {
    return unzOpen64(path.c_str());
}

}  // namespace capture
