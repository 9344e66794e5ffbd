// SPDX-License-Identifier: MIT
// Zip files opened by their path as the platform spells it (wide names on Windows), and zips
// written through a safe file.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>
#include <string>

namespace saving {
class SafeFile;
}

namespace capture {

// nullptr when the file cannot be opened as a zip.
unzFile openZipToRead(const std::filesystem::path& path);

// A zip written into a safe file's temporary file, never by a name of its own: the first
// failed write's reason is kept in `error` (minizip itself says only that it failed).
struct ZipOutput {
    saving::SafeFile& file;
    std::string error;
};
zipFile createZipToWrite(ZipOutput& output);

}  // namespace capture
