// SPDX-License-Identifier: MIT
// Sound files as the scope's captures: a WAV recording of a receiver opens by its content
// whatever its name, and its frames are found.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "capture/level.h"
#include "rc5/protocol.h"
#include "reading/files.h"
#include "scope/session.h"
#include "support/audio_model.h"

namespace scope {
namespace {

constexpr double kGapUs = 60'000.0;

std::filesystem::path scratch(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::current_path() / ("scope-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

class SoundFileSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!audio::soundFilesSupported()) {
            GTEST_SKIP() << "this build reads no sound files";
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch("").parent_path(), ignored);
    }

    // Two frames as a receiver on a sound card's input records them.
    static void writeRecording(const std::filesystem::path& path) {
        const std::vector<rc5::Frame> frames{{1, 5, 12}, {0, 21, 42}};
        const portlines::Timeline line =
            tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 100.0, kGapUs);
        const std::vector<float> samples =
            tarvik_test::sampleLine(line, tarvik_test::InputModel{}, 0.0);
        audio::SoundFileWriter writer(path.string(), {48'000, 1, audio::SampleEncoding::S16});
        writer.write(samples);
        writer.close();
    }
};

TEST_F(SoundFileSourceTest, AWavOpensByItsContentAndShowsItsFrames) {
    // The name says nothing: the RIFF WAVE header does.
    for (const std::string name : {"receiver.wav", "receiver.bin"}) {
        const std::filesystem::path path = scratch(name);
        writeRecording(path);
        const std::unique_ptr<capture::LevelStream> stream = reading::openAnyFile(path.string());
        Capture capture;
        LoadProgress progress;
        ASSERT_TRUE(loadCapture(*stream, capture, progress)) << name;
        EXPECT_GT(capture.trace.size(), 30U) << name;  // two frames of 18 levels or so
        ASSERT_EQ(capture.frames.size(), 2U) << name;
        EXPECT_EQ(capture.frames[0].address, 5U) << name;
        EXPECT_EQ(capture.frames[0].command, 12U) << name;
        EXPECT_EQ(capture.frames[1].address, 21U) << name;
        EXPECT_EQ(capture.frames[1].command, 42U) << name;
    }
}

}  // namespace
}  // namespace scope
