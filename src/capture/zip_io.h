// SPDX-License-Identifier: MIT
// Zip files created by their path as the platform spells it (wide names on Windows).
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>

namespace capture {

// nullptr when the file cannot be created as a zip.
zipFile createZipToWrite(const std::filesystem::path& path);

}  // namespace capture
