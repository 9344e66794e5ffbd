// SPDX-License-Identifier: MIT
// Any file opened as a capture: a capture file by its content, a sound file by its header
// whatever its name, and a file that is neither refused with its name; a sound's channel as
// a user names it.
#include "reading/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "rc5/protocol.h"
#include "support/audio_model.h"

namespace reading {
namespace {

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvik-reading-files-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

std::vector<capture::Level> readAll(capture::LevelStream& stream) {
    std::vector<capture::Level> levels;
    while (stream.read(levels, 1'000)) {
    }
    return levels;
}

TEST_F(FilesTest, OpensACaptureByItsContentAndASoundByItsHeader) {
    const std::string trace = path("line.dat");
    std::ofstream(trace) << "1=100000\n0=889\n1=889\n0=1778\n1=200000\n";
    const auto stream = openAnyFile(trace);
    EXPECT_EQ(stream->info().source, "file");
    EXPECT_EQ(readAll(*stream).size(), 5U);

    if (!audio::soundFilesSupported()) {
        GTEST_SKIP() << "this build reads no sound files";
    }
    const std::string sound = path("receiver.bin");  // the name says nothing
    {
        const std::vector<rc5::Frame> frames{{1, 5, 12}};
        const portlines::Timeline line =
            tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 100.0, 60'000.0);
        audio::SoundFileWriter writer(sound, {48'000, 2, audio::SampleEncoding::S16});
        const std::vector<float> mono = tarvik_test::sampleLine(line, {}, 0.0);
        std::vector<float> stereo;
        for (const float sample : mono) {
            stereo.push_back(0.0F);  // a quiet left
            stereo.push_back(sample);
        }
        writer.write(stereo);
        writer.close();
    }
    for (const std::string& channel : {std::string(), std::string("right"), std::string("2")}) {
        const auto levels = openAnyFile(sound, {channel, audio::Polarity::Auto, nullptr});
        EXPECT_GT(readAll(*levels).size(), 20U) << channel;
    }
    const auto left = openAnyFile(sound, {"left", audio::Polarity::Auto, nullptr});
    EXPECT_LE(readAll(*left).size(), 1U);
}

TEST_F(FilesTest, AFileNeitherSoundNorCaptureIsRefusedWithItsName) {
    for (const std::string name : {"noise.wav", "noise.dat"}) {
        std::ofstream(path(name)) << "not a capture, not a sound\n";
        try {
            openAnyFile(path(name));
            ADD_FAILURE() << name << " opened";
        } catch (const capture::ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(SoundChannelTest, ReadsTheChannelAsAUserNamesIt) {
    struct Case {
        const char* text;
        int channel;
    };
    const Case cases[] = {{"", -1}, {"left", 0}, {"right", 1}, {"1", 0}, {"2", 1}, {"16", 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(soundChannel(c.text), c.channel) << c.text;
    }
    struct Refusal {
        const char* text;
        const char* says;
    };
    const Refusal refusals[] = {
        {"0", "--channel counts a sound's channels from 1"},
        {"middle", "--channel \"middle\": a sound's channel is a number from 1, or left or right"},
        {"-1", "a sound's channel is a number from 1, or left or right"},
        {"99999", "a sound's channel is a number from 1, or left or right"},
    };
    for (const Refusal& r : refusals) {
        try {
            soundChannel(r.text);
            ADD_FAILURE() << r.text << " taken";
        } catch (const capture::ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace reading
