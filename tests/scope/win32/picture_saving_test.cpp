// SPDX-License-Identifier: MIT
// The Win32 scope's pictures: encoded through WIC in memory and saved through the safe writer,
// a PNG put in place whole, a folder and a device refused and left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scope/win32/gdi_painter.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using tarvik_test::contentOf;

std::string saveGives(const scope::win32::Pixels& pixels, const fs::path& path) {
    try {
        scope::win32::savePng(pixels, path.wstring());
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(PictureSaving, APngWholeOrNothing) {
    const tarvik_test::TempFolder folder;
    const scope::win32::Pixels pixels{4, 2, std::vector<std::uint32_t>(8, 0x00FF0000U)};
    std::ofstream(folder.path() / "old.png", std::ios::binary) << "old";
    fs::create_directory(folder.path() / "folder.png");
    struct Case {
        const char* name;
        fs::path target;
        const char* says;  // "" when written
    };
    const Case cases[] = {
        {"a new file", folder.path() / "new.png", ""},
        {"an old file", folder.path() / "old.png", ""},
        {"a folder", folder.path() / "folder.png", "is a folder"},
        {"a device", folder.path() / "NUL.png", "is a device"},
    };
    for (const Case& c : cases) {
        const std::string error = saveGives(pixels, c.target);
        if (std::string(c.says).empty()) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(contentOf(c.target).substr(0, 8), "\x89PNG\r\n\x1a\n") << c.name;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        }
    }
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3U) << "new.png, old.png and the folder, and no temporary file";
}

}  // namespace
