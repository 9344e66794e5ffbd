// SPDX-License-Identifier: MIT
// A fresh folder under the system's temporary folder, removed with all it holds (folders a
// test made read-only included) when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace tarvik_test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tarvik_test
