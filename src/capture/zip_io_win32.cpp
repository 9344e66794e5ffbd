// SPDX-License-Identifier: MIT
// Zip files by their path on Windows: the wide name, through minizip's Win32 file functions.
#include "capture/zip_io.h"

// After zip_io.h: iowin32.h leans on the zlib and minizip declarations before it.
#include <minizip/iowin32.h>

namespace capture {

unzFile openZipToRead(const std::filesystem::path& path) {
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return unzOpen2_64(path.c_str(), &functions);
}

}  // namespace capture
