// SPDX-License-Identifier: MIT
// A remote laid out as a capture: its raw keys' levels one after another with the quiet that
// ends each press, each key's span and name, its codes apart; and a file told as a remote by
// its name or by its first lines.
#include "remotes/remote_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "portlines/levels.h"

namespace {

using capture::Level;
using remotes::Format;
using remotes::KeySpan;

constexpr std::int16_t kBurst = portlines::kBurstLevel;
constexpr std::int16_t kIdle = portlines::kIdleLevel;

TEST(RemoteCapture, RawKeysOneAfterAnotherWithTheQuietThatEndsEachPress) {
    const remotes::Remote remote{
        "tv",
        {{"A", remotes::Raw{{100, 200, 300}, 38'000, std::nullopt}, {}},
         {"CODE", remotes::Code{"NEC", 4, 8, std::nullopt, std::nullopt}, {}},
         // Ends with a quiet run: joined with the quiet after it.
         {"B", remotes::Raw{{400, 500}, std::nullopt, std::nullopt}, {}}}};
    const remotes::RemoteCapture capture = remotes::captureOf(remote);
    EXPECT_EQ(capture.levels, (std::vector<Level>{{kIdle, 0, 100'000'000},
                                                  {kBurst, 100'000'000, 100'000},
                                                  {kIdle, 100'100'000, 200'000},
                                                  {kBurst, 100'300'000, 300'000},
                                                  {kIdle, 100'600'000, 200'000'000},
                                                  {kBurst, 300'600'000, 400'000},
                                                  {kIdle, 301'000'000, 200'500'000}}));
    EXPECT_EQ(capture.spans, (std::vector<KeySpan>{{"A", 100'000'000, 300'600'000},
                                                   {"B", 300'600'000, 501'500'000}}));
    ASSERT_EQ(capture.parsed.size(), 1U);
    EXPECT_EQ(capture.parsed[0].name, "CODE");
}

TEST(RemoteCapture, CodesOnlyGiveNoLevels) {
    const remotes::RemoteCapture capture = remotes::captureOf(
        {"tv", {{"CODE", remotes::Code{"NEC", 4, 8, std::nullopt, std::nullopt}, {}}}});
    EXPECT_TRUE(capture.levels.empty());
    EXPECT_TRUE(capture.spans.empty());
    EXPECT_EQ(capture.parsed.size(), 1U);
}

TEST(RemoteCapture, KeyNamedByTheSpanHoldingTheTime) {
    const std::vector<KeySpan> spans = {{"A", 100, 200}, {"B", 200, 350}};
    struct Case {
        std::int64_t timeNs;
        const char* key;
    };
    for (const Case& c : {Case{99, ""}, Case{100, "A"}, Case{199, "A"}, Case{200, "B"},
                          Case{349, "B"}, Case{350, ""}}) {
        EXPECT_EQ(remotes::keyNameAt(spans, c.timeNs), c.key) << c.timeNs;
    }
}

TEST(RemoteCapture, StreamHandsOutTheLevelsInBlocks) {
    remotes::RemoteLevels stream(remotes::captureOf(
        {"tv", {{"A", remotes::Raw{{100, 200, 300}, std::nullopt, std::nullopt}, {}}}}));
    std::vector<Level> out;
    EXPECT_TRUE(stream.read(out, 3));
    EXPECT_EQ(out.size(), 3U);
    EXPECT_TRUE(stream.read(out, 3));
    EXPECT_EQ(out.size(), 5U);
    EXPECT_FALSE(stream.read(out, 3));
    EXPECT_EQ(stream.info().lineName, "tv");
}

TEST(RemoteCapture, FormatByNameOrFirstLines) {
    struct Case {
        const char* file;
        const char* content;
        std::optional<Format> byName;
        std::optional<Format> byContent;
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("remote-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : {
             Case{"a.ir", "", Format::Flipper, std::nullopt},
             Case{"a.CONF", "", Format::Lircd, std::nullopt},
             Case{"a.mode2", "pulse 100\n", std::nullopt, std::nullopt},  // a capture
             Case{"a.vcd", "$timescale 1 us $end\n", std::nullopt, std::nullopt},
             Case{"flipper", "Filetype: IR signals file\nVersion: 1\n", std::nullopt,
                  Format::Flipper},
             Case{"lirc", "# made by hand\nbegin remote\n", std::nullopt, Format::Lircd},
             Case{"pulses", "pulse 100\nspace 200\n", std::nullopt, std::nullopt},
         }) {
        const std::string path = (folder / c.file).string();
        std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(remotes::remoteFormatOfName(path), c.byName) << c.file;
        EXPECT_EQ(remotes::remoteFormatOfContent(path), c.byContent) << c.file;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
