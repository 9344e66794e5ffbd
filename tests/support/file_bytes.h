// SPDX-License-Identifier: MIT
// A file's bytes read and written whole, and the names in a folder, for tests of what files
// hold.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tarvik_test {

// The file's bytes; empty when it cannot be read.
std::string contentOf(const std::filesystem::path& path);
// Writes the file with `bytes`, replacing what it held.
void putFile(const std::filesystem::path& path, const std::string& bytes);
// The names in a folder; none when it cannot be read.
std::set<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace tarvik_test
