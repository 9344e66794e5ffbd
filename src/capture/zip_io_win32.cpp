// SPDX-License-Identifier: MIT
// Zip files by their path on Windows: the wide name, through minizip's Win32 file functions.
#include "capture/zip_io.h"

// After zip_io.h: iowin32.h leans on the zlib and minizip declarations before it.
#include <minizip/iowin32.h>

namespace capture {

zipFile createZipToWrite(const std::filesystem::path& path) {
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

}  // namespace capture
