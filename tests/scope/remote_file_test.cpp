// SPDX-License-Identifier: MIT
// A remote file opened in the scope's model: its raw keys one after another, each press's text
// in the key-press list named by its key; a remote of codes only refused with why.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "remotes/formats.h"
#include "remotes/rows.h"
#include "scope/key_press_list.h"
#include "scope/session.h"
#include "support/temp_folder.h"

namespace scope {
namespace {

remotes::Key rawKey(const std::string& name, const remotes::Code& code) {
    return remotes::Key{name, remotes::frameOf(code), remotes::Repeat{}};
}

std::string writeFlipper(const tarvik_test::TempFolder& folder, const remotes::Remote& remote) {
    const std::string path = folder / "tv.ir";
    std::ofstream(path, std::ios::binary)
        << remotes::writeRemote(remote, remotes::Format::Flipper).text;
    return path;
}

TEST(ScopeRemoteFile, EachPressNamedByItsKey) {
    const tarvik_test::TempFolder folder;
    const std::string path = writeFlipper(
        folder, {"tv",
                 {rawKey("POWER", {"NEC", 0x04, 0x08, std::nullopt, std::nullopt}),
                  rawKey("VOL_UP", {"RC-5", 5, 12, std::nullopt, 1}),
                  {"MUTE", remotes::Code{"NEC", 4, 13, std::nullopt, std::nullopt}, {}}}});
    Capture capture;
    LoadProgress progress;
    const std::unique_ptr<capture::LevelStream> stream = openScopeFile(path, nullptr);
    ASSERT_TRUE(loadCapture(*stream, capture, progress));

    ASSERT_EQ(capture.presses.size(), 2U);
    struct Row {
        std::string time;
        std::string protocol;
        std::string resultLine;
    };
    std::vector<Row> rows;
    for (const protocols::KeyPress& press : capture.presses) {
        const KeyPressRow row = keyPressRow(press, remotes::keyNameAt(capture.keys, press.startNs));
        rows.push_back({row.time, row.protocol, row.resultLine});
    }
    EXPECT_EQ(rows[0].time, "0.100 s");
    EXPECT_EQ(rows[0].protocol, "NEC");
    EXPECT_EQ(rows[0].resultLine, "POWER");
    EXPECT_EQ(rows[1].time, "0.368 s");
    EXPECT_EQ(rows[1].protocol, "RC-5");
    EXPECT_EQ(rows[1].resultLine, "VOL_UP  Ctr =  1 Adr =  5 DAT =  12");
    EXPECT_EQ(loadedText("tv.ir", capture),
              "tv.ir: 2 key presses, 2 frames, 89 levels, 2 raw keys of a remote (1 key held as "
              "codes not shown)");
}

TEST(ScopeRemoteFile, CodesOnlyRefusedWithWhy) {
    const tarvik_test::TempFolder folder;
    const std::string path = writeFlipper(
        folder, {"tv", {{"MUTE", remotes::Code{"NEC", 4, 13, std::nullopt, std::nullopt}, {}}}});
    Capture capture;
    LoadProgress progress;
    const std::unique_ptr<capture::LevelStream> stream = openScopeFile(path, nullptr);
    try {
        loadCapture(*stream, capture, progress);
        FAIL() << "a remote of codes only was loaded";
    } catch (const capture::ReadError& error) {
        EXPECT_STREQ(error.what(),
                     "the remote \"tv\" holds its 1 key as codes, with no timings "
                     "to show (tarvik-decode prints them)");
    }
}

TEST(ScopeRemoteFile, ACaptureHasNoKeys) {
    const tarvik_test::TempFolder folder;
    const std::string path = folder / "line.txt";
    std::ofstream(path) << "1=100000\n0=889\n1=889\n0=889\n1=200000\n";
    Capture capture;
    LoadProgress progress;
    const std::unique_ptr<capture::LevelStream> stream = openScopeFile(path, nullptr);
    ASSERT_TRUE(loadCapture(*stream, capture, progress));
    EXPECT_TRUE(capture.keys.empty());
    EXPECT_EQ(capture.codeKeys, 0U);
}

}  // namespace
}  // namespace scope
