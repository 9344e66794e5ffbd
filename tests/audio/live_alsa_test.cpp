// SPDX-License-Identifier: MIT
// Live capture through the real ALSA capture path without sound hardware: ALSA's file
// plugin replays prepared samples bit-exactly (not paced), and a PulseAudio server started
// here in user mode, with a pipe source fed at the real rate, gives a paced capture end to
// end through ALSA's pulse plugin; stopping that server while a capture runs is a sound card
// pulled out. Everything runs in a folder beside the test, every server under `timeout`, and
// each is stopped by its process id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_levels.h"
#include "audio/sound_input.h"
#include "audio/sound_output.h"
#include "rc5/protocol.h"
#include "support/audio_model.h"
#include "support/pulse_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using audio::SampleEncoding;
using Clock = std::chrono::steady_clock;

constexpr double kGapUs = 60'000.0;
constexpr int kPulseRate = tarvik_test::kPipeRate;
constexpr double kNsPerS = 1e9;

const std::vector<rc5::Frame>& sentFrames() {
    static const std::vector<rc5::Frame> frames{
        {1, 5, 12}, {0, 0, 63}, {1, 31, 0}, {0, 21, 42}, {1, 10, 21}};
    return frames;
}

struct Prepared {
    portlines::Timeline line;
    std::vector<std::byte> bytes;
    std::size_t frames = 0;
};

// The frame train at a rate, encoded; the signal on the last of `channels`, quiet noise on
// the others; followed by a second of idle line (the file plugin gives stale data past the
// end, and a pipe source needs a tail to pass on the last samples).
Prepared prepare(int rate, int channels, SampleEncoding encoding) {
    Prepared prepared;
    prepared.line = tarvik_test::frameTrain(sentFrames(), rc5::kNominalHalfBitUs, 0.0, kGapUs);
    tarvik_test::InputModel model;
    model.rate = rate;
    model.noiseDb = -30.0;
    const double lengthUs = static_cast<double>(prepared.line.endNs()) / 1e3 + 1e6;
    std::vector<std::vector<float>> samples;
    for (int c = 0; c + 1 < channels; ++c) {
        tarvik_test::InputModel quiet = model;
        quiet.swing = 0.01;
        quiet.noiseDb = 0.0;
        quiet.seed = static_cast<std::uint32_t>(11 + c);
        samples.push_back(tarvik_test::sampleLine(portlines::Timeline{}, quiet, lengthUs));
    }
    samples.push_back(tarvik_test::sampleLine(prepared.line, model, lengthUs));
    for (auto& channel : samples) {
        channel.resize(samples.back().size());
    }
    prepared.frames = samples.back().size();
    prepared.bytes = tarvik_test::encodeSamples(samples, encoding);
    return prepared;
}

void writeBytes(const fs::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

fs::path folder() {
    static const fs::path path = fs::current_path() / ("live-alsa-" + std::to_string(::getpid()));
    return path;
}

// The prepared samples and the ALSA configuration that names them, made once before any
// ALSA call: ALSA reads its configuration on first use.
class LiveEnvironment : public testing::Environment {
public:
    void SetUp() override {
        fs::create_directories(folder());
        writeBytes(folder() / "mono16.raw", prepare(48'000, 1, SampleEncoding::S16).bytes);
        writeBytes(folder() / "stereo32.raw", prepare(192'000, 2, SampleEncoding::S32).bytes);
        std::ofstream conf(folder() / "asound.conf");
        auto fileDevice = [&](const char* name, const char* raw) {
            conf << "pcm." << name
                 << " { type file; slave.pcm { type null }; file \"/dev/null\"; infile \""
                 << (folder() / raw).string() << "\"; format \"raw\" }\n";
        };
        fileDevice("irmono16", "mono16.raw");
        fileDevice("irstereo32", "stereo32.raw");
        for (const char* server : {"paced", "pulled", "stalled"}) {
            conf << "pcm.ir" << server << " { type pulse; device \"irpipe\"; server \"unix:"
                 << (folder() / server / "native").string() << "\" }\n";
        }
        conf.close();
        ::setenv("ALSA_CONFIG_PATH", (folder() / "asound.conf").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new LiveEnvironment);

std::vector<capture::Level> readAll(capture::LevelStream& stream) {
    std::vector<capture::Level> levels;
    while (stream.read(levels, 64)) {
    }
    return levels;
}

struct FileDeviceCase {
    const char* name;
    const char* device;
    int rate;
    int channels;
    SampleEncoding encoding;
};

void PrintTo(const FileDeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class FileDevice : public testing::TestWithParam<FileDeviceCase> {};

TEST_P(FileDevice, GivesEveryFrameThroughTheAlsaCapturePath) {
    const FileDeviceCase& c = GetParam();
    const Prepared prepared = prepare(c.rate, c.channels, c.encoding);
    audio::SoundRequest request;
    request.device = c.device;
    request.rate = c.rate;
    request.channels = c.channels;
    request.encoding = c.encoding;
    request.maxFrames = prepared.frames;
    const auto input = audio::systemSoundInput();
    auto levels = audio::liveLevels(input->open(request));
    EXPECT_EQ(levels->info().source, "audio");
    EXPECT_EQ(levels->info().lineName, c.device);
    const std::vector<capture::Level> found = readAll(*levels);
    EXPECT_EQ(tarvik_test::decodeFrames(found), sentFrames());
    EXPECT_EQ(levels->report().channel, c.channels - 1);
    const auto truth = tarvik_test::edgeMoments(prepared.line);
    const auto errors = tarvik_test::compareEdges(found, truth, 100'000);
    EXPECT_EQ(errors.unmatched, 0U);
    EXPECT_EQ(errors.errorsNs.size(), truth.size());
    EXPECT_EQ(found.back().startNs + found.back().lengthNs,
              static_cast<std::int64_t>(prepared.frames) * 1'000'000'000 / c.rate);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileDevice,
                         testing::Values(FileDeviceCase{"Mono16bit48kHz", "irmono16", 48'000, 1,
                                                        SampleEncoding::S16},
                                         FileDeviceCase{"Stereo32bit192kHz", "irstereo32", 192'000,
                                                        2, SampleEncoding::S32}),
                         [](const testing::TestParamInfo<FileDeviceCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(LiveErrors, ADeviceThatDoesNotExistIsNamedWithTheReason) {
    audio::SoundRequest request;
    request.device = "tarvik_no_such_device";
    try {
        audio::systemSoundInput()->open(request);
        FAIL() << "opened";
    } catch (const capture::ReadError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"tarvik_no_such_device\" cannot be opened: ALSA knows no device "
                               "of that name; tarvik-decode --list-audio lists those there are "
                               "(ALSA error -2: No such file or directory)"),
                  std::string::npos)
            << message;
    }
}

// The list on the system's own ALSA configuration with a plugin of the test's beside it
// (shown in ALSA's hints as the system's plugins are), and the sound server of the test:
// "default" first, the server's source by its description, every card's input, and no
// plugin.
TEST(DeviceList, OffersTheDefaultTheServersSourcesAndTheCardsButNoPlugin) {
    if (!tarvik_test::havePulseAudio()) {
        GTEST_SKIP() << "pulseaudio is not installed (tools/setup.sh test installs it)";
    }
    const fs::path dir = folder() / "listed";
    fs::create_directories(dir);
    {
        std::ofstream conf(dir / "asound.conf");
        conf << "</usr/share/alsa/alsa.conf>\n"
             << "pcm.irhinted { type file; slave.pcm { type null }; file \"/dev/null\"; "
             << "hint { show on; description \"a plugin of the test\" } }\n";
    }
    const std::string kept = std::getenv("ALSA_CONFIG_PATH");
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    tarvik_test::PulseServer server(dir / "server");
    ASSERT_TRUE(server.ready()) << "the PulseAudio server did not start; see its log in " << dir;
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    std::vector<audio::SoundDevice> devices;
    std::string error;
    try {
        devices = audio::systemSoundInput()->devices();
    } catch (const capture::ReadError& e) {
        error = e.what();
    }
    ::unsetenv("PULSE_SERVER");
    ::setenv("ALSA_CONFIG_PATH", kept.c_str(), 1);
    ASSERT_EQ(error, "");
    const std::string fifoSource = "Unix FIFO source " + server.fifo().string();
    ASSERT_GE(devices.size(), 2U);
    EXPECT_EQ(devices[0].name, "default");
    EXPECT_EQ(devices[0].description, "the sound server's default input: " + fifoSource);
    EXPECT_EQ(devices[1].name, "pulse:irpipe");
    EXPECT_EQ(devices[1].description, fifoSource);
    for (std::size_t i = 2; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].name.rfind("hw:CARD=", 0), 0U) << devices[i].name;
    }

    // The outputs alike: the server's sink, the cards' outputs.
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    try {
        devices = audio::systemSoundOutput()->devices();
    } catch (const audio::PlaybackError& e) {
        error = e.what();
    }
    ::unsetenv("PULSE_SERVER");
    ::setenv("ALSA_CONFIG_PATH", kept.c_str(), 1);
    ASSERT_EQ(error, "");
    ASSERT_GE(devices.size(), 2U);
    EXPECT_EQ(devices[0].name, "default");
    EXPECT_EQ(devices[0].description, "the sound server's default output: IR-output");
    EXPECT_EQ(devices[1].name, "pulse:irout");
    EXPECT_EQ(devices[1].description, "IR-output");
    for (std::size_t i = 2; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].name.rfind("hw:CARD=", 0), 0U) << devices[i].name;
    }

    // Without the server, and on a machine without sound cards, the list says there is none.
    if (!fs::exists("/dev/snd")) {
        ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
        ::setenv("PULSE_SERVER", "unix:/nonexistent/tarvik/native", 1);
        try {
            devices = audio::systemSoundInput()->devices();
            ADD_FAILURE() << "listed " << devices.size() << " devices, the first "
                          << devices.front().name;
        } catch (const capture::ReadError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "no sound input device: ALSA finds no sound card, and no sound server "
                      "(PulseAudio or PipeWire) answers");
        }
        try {
            devices = audio::systemSoundOutput()->devices();
            ADD_FAILURE() << "listed " << devices.size() << " outputs, the first "
                          << devices.front().name;
        } catch (const audio::PlaybackError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "no sound output device: ALSA finds no sound card, and no sound server "
                      "(PulseAudio or PipeWire) answers");
        }
        ::unsetenv("PULSE_SERVER");
        ::setenv("ALSA_CONFIG_PATH", kept.c_str(), 1);
    }
}

class Pulse : public testing::Test {
protected:
    void SetUp() override {
        if (!tarvik_test::havePulseAudio()) {
            GTEST_SKIP() << "pulseaudio is not installed (tools/setup.sh test installs it)";
        }
    }

    // A server of its own in folder()/name, and a capture of the mono frame train from its
    // pipe source, the device "ir" + name, asked for exactly the train's frames.
    void startCapture(const std::string& name) {
        server_ = std::make_unique<tarvik_test::PulseServer>(folder() / name);
        ASSERT_TRUE(server_->ready())
            << "the PulseAudio server did not start; see its log in " << folder();
        prepared_ = prepare(kPulseRate, 1, SampleEncoding::S16);
        audio::SoundRequest request;
        request.device = "ir" + name;
        request.rate = kPulseRate;
        request.channels = 1;
        request.maxFrames = prepared_.frames;
        levels_ = audio::liveLevels(audio::systemSoundInput()->open(request));
    }

    std::unique_ptr<tarvik_test::PulseServer> server_;
    Prepared prepared_;
    std::unique_ptr<audio::SampleLevels> levels_;
};

// The pass rule for the paced capture: every frame right, and every frame's last level
// arriving within a second of the moment its edge was due (on a quiet machine: a few tens
// of milliseconds; the figure is printed).
TEST_F(Pulse, APacedCaptureGivesEveryFrameAsItComes) {
    ASSERT_NO_FATAL_FAILURE(startCapture("paced"));
    Clock::time_point start{};
    std::thread writer(tarvik_test::feedPipe, server_->fifo(), std::cref(prepared_.bytes), SIZE_MAX,
                       std::ref(start));
    std::vector<capture::Level> found;
    std::vector<Clock::time_point> arrived;
    while (levels_->read(found, 64)) {
        arrived.resize(found.size(), Clock::now());
    }
    writer.join();
    EXPECT_EQ(tarvik_test::decodeFrames(found), sentFrames());
    // Each frame's last edge: the end of the last burst before a gap.
    std::vector<double> latenciesMs;
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        if (found[i].level == 0 && found[i + 1].lengthNs > 40'000'000) {
            const auto due = start + std::chrono::nanoseconds(found[i].startNs + found[i].lengthNs);
            latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(arrived[i] - due).count());
        }
    }
    ASSERT_EQ(latenciesMs.size(), sentFrames().size());
    std::cout << "live latency through PulseAudio, from a frame's last edge to its level: median "
              << tarvik_test::percentile(latenciesMs, 0.5) << " ms, max "
              << tarvik_test::percentile(latenciesMs, 1.0) << " ms (device period "
              << dynamic_cast<audio::LiveSource&>(levels_->source()).periodFrames() << " frames at "
              << levels_->source().format().rate << " Hz)\n";
    EXPECT_LT(tarvik_test::percentile(latenciesMs, 1.0), 1'000.0);
    EXPECT_EQ(levels_->source().droppedFrames(), 0U);
}

// A reader that stalls for longer than the device's buffer: what the device had to drop is
// counted, the time it took is kept (filled with the last sample), and the levels after
// it keep their true times.
TEST_F(Pulse, AReaderThatStallsLosesNothingSilently) {
    ASSERT_NO_FATAL_FAILURE(startCapture("stalled"));
    Clock::time_point start{};
    std::thread writer(tarvik_test::feedPipe, server_->fifo(), std::cref(prepared_.bytes), SIZE_MAX,
                       std::ref(start));
    std::vector<capture::Level> found;
    bool stalled = false;
    while (levels_->read(found, 64)) {
        if (!stalled && found.size() > 20) {
            stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1'500));
        }
    }
    writer.join();
    const std::uint64_t dropped = levels_->source().droppedFrames();
    std::cout << "after a stall of 1.5 s: " << dropped << " frames dropped ("
              << static_cast<double>(dropped) * 1e3 / kPulseRate << " ms)\n";
    const std::vector<rc5::Frame> decoded = tarvik_test::decodeFrames(found);
    if (dropped == 0) {
        EXPECT_EQ(decoded, sentFrames());  // the sound system buffered it all
    }
    // Every edge found lies where it was sent, within the rounding of the time filled in.
    const auto truth = tarvik_test::edgeMoments(prepared_.line);
    const auto errors = tarvik_test::compareEdges(found, truth, 20'000'000);
    EXPECT_EQ(errors.unmatched, 0U);
    for (const double e : errors.errorsNs) {
        EXPECT_LT(std::abs(e), dropped == 0 ? 100'000.0 : 20'000'000.0);
    }
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(decoded.back(), sentFrames().back());
}

TEST_F(Pulse, AServerThatGoesAwayEndsTheCaptureWithAReasonAndKeepsWhatCame) {
    ASSERT_NO_FATAL_FAILURE(startCapture("pulled"));
    // Two and a half frames' worth of samples, then the server is stopped.
    const auto chunks = static_cast<std::size_t>(2.5 * (kGapUs + 25'000.0) / 10'000.0) + 1;
    Clock::time_point start{};
    std::thread writer([&] {
        tarvik_test::feedPipe(server_->fifo(), prepared_.bytes, chunks, start);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server_->stop();
    });
    std::vector<capture::Level> found;
    std::string error;
    try {
        while (levels_->read(found, 64)) {
        }
    } catch (const capture::ReadError& e) {
        error = e.what();
    }
    writer.join();
    EXPECT_NE(error.find("the sound device \"irpulled\" stopped after 0 s: the sound server went "
                         "away (ALSA error -5: Input/output error)"),
              std::string::npos)
        << error;
    const std::vector<rc5::Frame> decoded = tarvik_test::decodeFrames(found);
    ASSERT_GE(decoded.size(), 2U);
    EXPECT_EQ(std::vector(decoded.begin(), decoded.begin() + 2),
              std::vector(sentFrames().begin(), sentFrames().begin() + 2));
}

}  // namespace
