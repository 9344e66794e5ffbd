// SPDX-License-Identifier: MIT
// Zip files opened by their path as the platform spells it (wide names on Windows).
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>

namespace capture {

// nullptr when the file cannot be opened as a zip.
unzFile openZipToRead(const std::filesystem::path& path);
zipFile createZipToWrite(const std::filesystem::path& path);

}  // namespace capture
