// SPDX-License-Identifier: MIT
// The file type from content or name, and saving: an unfinished save leaves the old file.
#include "capture/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture_files.h"

#ifndef _WIN32
#include "support/target_kinds.h"
#endif

namespace capture {
namespace {

TEST(FileType, ContentFirstThenName) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        FileType type;
    };
    const Case cases[] = {
        {"a VCD named .txt", "capture.txt", "\n  $timescale 1 us $end\n", FileType::Vcd},
        {"a zip named .vcd", "capture.vcd", std::string("PK\x03\x04", 4) + "rest",
         FileType::SigrokSession},
        {"trace lines named .vcd", "capture.vcd", "1=100\r\n0=889\r\n", FileType::TraceText},
        {"an empty .sr", "capture.SR", "", FileType::SigrokSession},
        {"an empty .vcd", "capture.vcd", "", FileType::Vcd},
        {"a word in a .txt", "notes.txt", "hello\n", FileType::TraceText},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        EXPECT_EQ(fileTypeOf(folder.write(c.file, c.bytes)), c.type) << c.name;
    }
}

TEST(FileType, NeitherContentNorNameTells) {
    const ScratchFolder folder;
    EXPECT_THROW(fileTypeOf(folder.write("capture.bin", "hello\n")), ReadError);
    EXPECT_THROW(fileTypeOf(folder.path("missing.vcd")), ReadError);
    EXPECT_THROW(createCaptureFile(folder.path("capture.wav"), CaptureInfo{}),
                 std::invalid_argument);
}

TEST(FileType, TraceTextHasOneLineOnly) {
    const ScratchFolder folder;
    const std::string file = folder.write("trace.txt", "1=10\r\n");
    EXPECT_EQ(readFile(file, "1").size(), 1U);
    EXPECT_THROW(readFile(file, "2"), ReadError);
}

// Every type: until commit() the old file stands whole, and a writer dropped without it (as
// when its source fails) leaves the old file and no temporary one.
TEST(AtomicSave, UnfinishedSaveLeavesTheOldFile) {
    for (const char* name : {"old.txt", "old.vcd", "old.sr", "old.mode2"}) {
        const ScratchFolder folder;
        const std::vector<Level> before = levelsUs(1, {100, 889, 889});
        {
            const std::unique_ptr<CaptureWriter> writer =
                createCaptureFile(folder.path(name), CaptureInfo{"test", "IR", 1000});
            for (const Level& level : before) {
                writer->append(level);
            }
            writer->commit();
        }
        const std::string old = readBytes(folder.path(name));
        {
            const std::unique_ptr<CaptureWriter> writer =
                createCaptureFile(folder.path(name), CaptureInfo{"test", "IR", 1000});
            for (const Level& level : levelsUs(0, {5000, 6000, 7000})) {
                writer->append(level);
            }
            EXPECT_EQ(readBytes(folder.path(name)), old) << name << ": changed before commit()";
        }
        EXPECT_EQ(readBytes(folder.path(name)), old) << name;
        EXPECT_EQ(readFile(folder.path(name)), before) << name;
        const auto entries = std::distance(
            std::filesystem::directory_iterator(std::filesystem::path(folder.path(""))),
            std::filesystem::directory_iterator{});
        EXPECT_EQ(entries, 1) << name << ": a temporary file was left";
    }
}

#ifndef _WIN32
// Every kind of target, for each of the four writers.
TEST(SafeSave, EveryKindOfTargetForEveryFormat) {
    const std::vector<Level> levels = levelsUs(1, {100, 889, 889});
    const std::pair<const char*, FileType> formats[] = {{".txt", FileType::TraceText},
                                                        {".vcd", FileType::Vcd},
                                                        {".sr", FileType::SigrokSession},
                                                        {".mode2", FileType::Mode2Text}};
    for (const auto& [extension, type] : formats) {
        const tarvik_test::TargetKindsReport report = tarvik_test::checkTargetKinds(
            {extension,
             [&levels, type = type](const std::string& path) {
                 // By type, not name: /dev/null has no extension.
                 const std::unique_ptr<CaptureWriter> writer =
                     createCaptureFile(path, type, CaptureInfo{"test", "IR", 1000});
                 for (const Level& level : levels) {
                     writer->append(level);
                 }
                 writer->commit();
             },
             [&levels](const std::string& path) { return readFile(path) == levels; }});
        EXPECT_TRUE(report.failures.empty()) << extension << ":\n" << report.text();
    }
}
#endif

TEST(AtomicSave, NoFileWhenNoneWasThere) {
    const ScratchFolder folder;
    {
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(folder.path("new.sr"), CaptureInfo{"test", "IR", 1000});
        writer->append(Level{1, 0, 1'000'000});
    }
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder.path(""))));
}

TEST(AtomicSave, AFolderThatIsNotThereFailsAtOnce) {
    const ScratchFolder folder;
    for (const char* name : {"none/out.txt", "none/out.vcd", "none/out.sr", "none/out.mode2"}) {
        EXPECT_THROW(createCaptureFile(folder.path(name), CaptureInfo{}), std::runtime_error)
            << name;
    }
}

}  // namespace
}  // namespace capture
