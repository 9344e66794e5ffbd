// SPDX-License-Identifier: MIT
// A capture file's view drawn into a PNG picture without a window, for documents and tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scope/session.h"

namespace scope::qt {

struct ExportOptions {
    std::string picture;  // the PNG to write
    std::string file;     // the capture to read
    int width = 1'200;
    int height = 200;
    std::optional<std::int64_t> fromNs;
    std::optional<std::int64_t> toNs;
};

// Reads the file through the reading, draws it and writes the picture. Throws
// std::runtime_error (or capture::ReadError) saying what went wrong.
void exportFile(const ExportOptions& options);

}  // namespace scope::qt
