// SPDX-License-Identifier: MIT
// Zips written through a safe file (sessions are read by session_zip.h).
#pragma once

#include <minizip/zip.h>

#include <string>

namespace saving {
class SafeFile;
}

namespace capture {

// A zip written into a safe file's temporary file, never by a name of its own: the first
// failed write's reason is kept in `error` (minizip itself says only that it failed).
struct ZipOutput {
    saving::SafeFile& file;
    std::string error;
};
zipFile createZipToWrite(ZipOutput& output);

}  // namespace capture
