// SPDX-License-Identifier: MIT
// Sound files: levels from files of every kind and sample format that libsndfile writes,
// clear errors for files that are not sound or not supported, a source that fails midway,
// a two-hour file in bounded memory, and the writer of raw samples.
#include "audio/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sample_levels.h"
#include "rc5/protocol.h"
#include "saving/safe_file.h"
#include "support/audio_model.h"

#ifndef _WIN32
#include "support/target_kinds.h"
#endif

namespace {

using audio::SampleEncoding;
using tarvik_test::InputModel;

constexpr double kGapUs = 60'000.0;

std::filesystem::path scratch(const std::string& name) {
    // Beside the test, in the build folder.
    const std::filesystem::path folder =
        std::filesystem::current_path() / ("sound-scratch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

// The scratch folder goes when the tests are over.
class Cleanup : public testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch("").parent_path(), ignored);
    }
};
const auto* const kCleanup = testing::AddGlobalTestEnvironment(new Cleanup);

std::vector<rc5::Frame> someFrames() {
    return {{1, 5, 12}, {0, 0, 63}, {1, 31, 0}, {0, 21, 42}};
}

void writeFile(const std::filesystem::path& path, int sfFormat, int rate,
               const std::vector<std::vector<float>>& channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = sfFormat;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < channels.front().size(); ++i) {
        for (const std::vector<float>& channel : channels) {
            interleaved.push_back(channel[i]);
        }
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(channels.front().size()));
    sf_close(file);
}

std::vector<capture::Level> readAll(capture::LevelStream& stream) {
    std::vector<capture::Level> levels;
    while (stream.read(levels, 100)) {
    }
    return levels;
}

struct FileCase {
    const char* name;
    int sfFormat;
    int rate;
    bool stereo;  // the signal on the second channel, noise on the first
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundFiles : public testing::TestWithParam<FileCase> {};

// Whether the build's libsndfile writes (and so reads) files of a format: the Windows build's
// has no FLAC codec.
bool libraryHas(int sfFormat) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info));
        if (info.format == (sfFormat & SF_FORMAT_TYPEMASK)) {
            return true;
        }
    }
    return false;
}

TEST_P(SoundFiles, GiveTheFramesSentIntoThem) {
    const FileCase& c = GetParam();
    if (!libraryHas(c.sfFormat)) {
        GTEST_SKIP() << "this build's libsndfile has no codec for " << c.name;
    }
    const std::vector<rc5::Frame> frames = someFrames();
    const portlines::Timeline line =
        tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 100.0, kGapUs);
    InputModel model;
    model.rate = c.rate;
    model.noiseDb = -30.0;
    std::vector<std::vector<float>> channels{tarvik_test::sampleLine(line, model, 0.0)};
    if (c.stereo) {
        InputModel noise = model;
        noise.swing = 0.01;
        noise.noiseDb = 0.0;
        noise.seed = 9;
        std::vector<float> other = tarvik_test::sampleLine(portlines::Timeline{}, noise,
                                                           static_cast<double>(line.endNs()) / 1e3);
        other.resize(channels.front().size());
        channels.insert(channels.begin(), other);
    }
    const std::filesystem::path path = scratch(std::string(c.name) + ".snd");
    writeFile(path, c.sfFormat, c.rate, channels);
    std::unique_ptr<capture::LevelStream> stream = audio::openSoundFile(path.string());
    EXPECT_EQ(stream->info().source, "file");
    EXPECT_EQ(stream->info().resolutionNs, (1'000'000'000 + c.rate / 2) / c.rate);
    const std::vector<capture::Level> levels = readAll(*stream);
    EXPECT_EQ(tarvik_test::decodeFrames(levels), frames);
    ASSERT_FALSE(levels.empty());
    const std::int64_t lengthNs = levels.back().startNs + levels.back().lengthNs;
    EXPECT_NEAR(static_cast<double>(lengthNs),
                static_cast<double>(channels.front().size()) * 1e9 / c.rate, 1.0);
    stream.reset();  // closed first: Windows removes no open file
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SoundFiles,
    testing::Values(FileCase{"Wav16bit48kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48'000, false},
                    FileCase{"Wav24bit96kHzStereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96'000, true},
                    FileCase{"WavFloat192kHz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192'000, false},
                    FileCase{"Wav8bit22kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22'050, false},
                    FileCase{"Flac16bit44kHz", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44'100, false},
                    FileCase{"Flac24bitStereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48'000, true},
                    FileCase{"Aiff32bit48kHz", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 48'000, false}),
    [](const testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

// --- errors -------------------------------------------------------------------------------

std::string openError(const std::string& path, const audio::EdgeOptions& options = {}) {
    try {
        audio::openSoundFile(path, options);
    } catch (const capture::ReadError& error) {
        return error.what();
    }
    return "(opened)";
}

// A compressed file whose codec the build's libsndfile lacks (the Windows build's has no FLAC
// or Ogg) names its kind and what the build reads instead, rather than calling it no sound.
TEST(SoundFileErrors, AKindWithoutItsCodecIsNamed) {
    using namespace std::literals;
    struct KindCase {
        const char* kind;
        int sfFormat;
        std::string_view head;
    };
    static constexpr std::array<KindCase, 2> kCases = {
        {{"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "fLaC\0\0\0\x22"sv},
         {"Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "OggS\0\x02"sv}}};
    int lacking = 0;
    for (const KindCase& c : kCases) {
        if (libraryHas(c.sfFormat)) {
            continue;
        }
        ++lacking;
        const std::filesystem::path path = scratch(std::string("lacking-") + c.kind);
        std::ofstream(path, std::ios::binary) << c.head << std::string(64, '\0');
        const std::string error = openError(path.string());
        EXPECT_NE(error.find(std::string(c.kind) + " files are not read"), std::string::npos)
            << error;
        EXPECT_NE(error.find(std::string("no ") + c.kind + " codec"), std::string::npos) << error;
        EXPECT_NE(error.find("WAV"), std::string::npos) << error;
    }
    if (lacking == 0) {
        GTEST_SKIP() << "this build's libsndfile has every codec tried here";
    }
}

TEST(SoundFileErrors, SayWhatIsWrongWithTheFile) {
    const std::filesystem::path text = scratch("levels.txt");
    std::ofstream(text) << "1=5000\r\n0=889\r\n";
    EXPECT_NE(openError(text.string()).find("not a sound file"), std::string::npos)
        << openError(text.string());

    EXPECT_NE(openError(scratch("missing.wav").string()).find("no such file"), std::string::npos);
    EXPECT_NE(openError(scratch("").string()).find("folder"), std::string::npos);

    const std::filesystem::path slow = scratch("slow.wav");
    writeFile(slow, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4'000, {std::vector<float>(4000)});
    EXPECT_NE(openError(slow.string()).find("sample rate of 4000 Hz"), std::string::npos)
        << openError(slow.string());

    const std::filesystem::path mono = scratch("mono.wav");
    writeFile(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48'000, {std::vector<float>(4800)});
    EXPECT_NE(openError(mono.string(), {audio::Polarity::Auto, 1}).find("no channel 2"),
              std::string::npos);

    // A WAV header and nothing after it; and a file cut in the middle of its samples.
    const std::filesystem::path empty = scratch("empty.wav");
    writeFile(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48'000, {std::vector<float>(0)});
    EXPECT_TRUE(readAll(*audio::openSoundFile(empty.string())).empty());

    const std::filesystem::path cut = scratch("cut.wav");
    writeFile(cut, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48'000, {std::vector<float>(48'000, 0.1F)});
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2 + 1);
    const std::vector<capture::Level> levels = readAll(*audio::openSoundFile(cut.string()));
    ASSERT_EQ(levels.size(), 1U);
    EXPECT_NEAR(static_cast<double>(levels[0].lengthNs), 0.5e9, 1e6);
    std::filesystem::remove_all(text.parent_path());
}

TEST(SoundFileKinds, ComeFromTheContentOrTheName) {
    using namespace std::string_view_literals;
    auto bytes = [](std::string_view text) {
        std::vector<std::byte> out;
        for (const char c : text) {
            out.push_back(static_cast<std::byte>(c));
        }
        return out;
    };
    EXPECT_TRUE(audio::looksLikeSoundFile(bytes("RIFF\x24\0\0\0WAVEfmt "sv), "capture.bin"));
    EXPECT_TRUE(audio::looksLikeSoundFile(bytes("fLaC\0\0\0\x22"sv), "x"));
    EXPECT_TRUE(audio::looksLikeSoundFile(bytes("FORM\0\0\0\0AIFF"sv), "x"));
    EXPECT_TRUE(audio::looksLikeSoundFile({}, "Recording.WAV"));
    EXPECT_FALSE(audio::looksLikeSoundFile(bytes("RIFF\x24\0\0\0AVI "sv), "x.avi"));
    EXPECT_FALSE(audio::looksLikeSoundFile(bytes("$timescale 1 us $end"), "capture.vcd"));
    EXPECT_FALSE(audio::looksLikeSoundFile(bytes("PK\x03\x04"sv), "capture.sr"));
}

// --- a source that fails midway ------------------------------------------------------------

// Gives a frame train's samples and then fails, as a sound card pulled out would.
class FailingSource final : public audio::SampleSource {
public:
    FailingSource(std::vector<float> samples, std::size_t failAfter)
        : samples_(std::move(samples)), failAfter_(failAfter) {}
    const audio::SampleFormat& format() const override { return format_; }
    std::size_t read(std::span<float> out) override {
        if (at_ >= failAfter_) {
            throw capture::ReadError("the sound device went away");
        }
        const std::size_t count = std::min({out.size(), failAfter_ - at_, samples_.size() - at_});
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
        at_ += count;
        return count;
    }

private:
    std::vector<float> samples_;
    std::size_t failAfter_;
    std::size_t at_ = 0;
    audio::SampleFormat format_{48'000, 1, SampleEncoding::S16};
};

TEST(SampleLevels, ASourceThatFailsKeepsWhatCameBeforeAndThenSaysWhy) {
    const std::vector<rc5::Frame> frames = someFrames();
    const portlines::Timeline line =
        tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 0.0, kGapUs);
    InputModel model;
    std::vector<float> samples = tarvik_test::sampleLine(line, model, 0.0);
    // Fail in the third frame's gap: two frames and the start of the third's gap are kept.
    const auto failAfter = static_cast<std::size_t>(2.6 * (kGapUs + 25'000.0) * 48'000 / 1e6);
    audio::SampleLevels stream(std::make_unique<FailingSource>(samples, failAfter), {}, {}, 480);
    std::vector<capture::Level> levels;
    std::string error;
    try {
        while (stream.read(levels, 10)) {
        }
    } catch (const capture::ReadError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "the sound device went away");
    EXPECT_EQ(tarvik_test::decodeFrames(levels), std::vector(frames.begin(), frames.begin() + 2));
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().startNs + levels.back().lengthNs,
              static_cast<std::int64_t>(failAfter) * 1'000'000'000 / 48'000);
    EXPECT_FALSE(stream.read(levels, 10));
}

// --- the writer ---------------------------------------------------------------------------

TEST(SoundFileWriter, KeepsTheSamplesAndShowsTheFileOnlyWhenClosed) {
    const std::filesystem::path path = scratch("saved.wav");
    std::vector<float> samples(9'600);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 128.0F;
    }
    {
        audio::SoundFileWriter writer(path.string(), {48'000, 2, SampleEncoding::S16});
        writer.write(samples);
        EXPECT_FALSE(std::filesystem::exists(path));
        writer.close();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    {
        const auto source = audio::openSampleFile(path.string());
        EXPECT_EQ(source->format().channels, 2);
        EXPECT_EQ(source->format().rate, 48'000);
        std::vector<float> back(samples.size() + 10);
        ASSERT_EQ(source->read(back), samples.size() / 2);
        back.resize(samples.size());
        EXPECT_EQ(back, samples);
    }

    const std::filesystem::path broken = scratch("broken.wav");
    {
        audio::SoundFileWriter writer(broken.string(), {48'000, 1, SampleEncoding::S16});
        writer.write(samples);
    }
    EXPECT_FALSE(std::filesystem::exists(broken));
    EXPECT_FALSE(std::filesystem::exists(broken.string() + ".part"));
    EXPECT_THROW(
        audio::SoundFileWriter("/nonexistent-folder/x.wav", {48'000, 1, SampleEncoding::S16}),
        saving::WriteError);
    std::filesystem::remove_all(path.parent_path());
}

#ifndef _WIN32
// Every kind of target for the sound writer.
TEST(SoundFileWriter, EveryKindOfTarget) {
    const std::vector<float> samples(4'800, 0.5F);
    const tarvik_test::TargetKindsReport report = tarvik_test::checkTargetKinds(
        {".wav",
         [&samples](const std::string& path) {
             audio::SoundFileWriter writer(path, {48'000, 1, SampleEncoding::Float32});
             writer.write(samples);
             writer.close();
         },
         [&samples](const std::string& path) {
             const auto source = audio::openSampleFile(path);
             std::vector<float> back(samples.size() + 10);
             back.resize(source->read(back));
             return back == samples;
         }});
    EXPECT_TRUE(report.failures.empty()) << report.text();
}
#endif

// A recording cut off (a full disk, a program killed) reads as far as it goes, with a warning
// that names what its header announced.
TEST(SoundFileWarning, ACutShortWavSaysSo) {
    const std::filesystem::path path = scratch("cut.wav");
    {
        audio::SoundFileWriter writer(path.string(), {48'000, 1, SampleEncoding::Float32});
        writer.write(std::vector<float>(96'000, 0.25F));  // 2 s
        writer.close();
    }
    const std::string whole = [&path] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }();
    const std::size_t data = whole.find("data") + 8;  // the first sample's byte
    struct Case {
        const char* name;
        std::size_t bytes;  // kept of the file
        std::size_t frames;
        const char* warning;
    };
    const Case cases[] = {
        {"whole", whole.size(), 96'000, ""},
        {"a quarter", data + 24'000 * 4, 24'000,
         "cut.wav: cut short: its header announces 2.000 s of sound and the file holds 0.500 s"},
        {"inside a frame", data + 24'000 * 4 + 3, 24'000, "the file holds 0.500 s"},
        {"no sample", data, 0, "the file holds 0.000 s"},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, c.bytes);
        const auto source = audio::openSampleFile(path.string());
        const std::string warning = source->warning();
        if (std::string(c.warning).empty()) {
            EXPECT_EQ(warning, "") << c.name;
        } else {
            EXPECT_NE(warning.find(c.warning), std::string::npos) << c.name << ": " << warning;
        }
        std::vector<float> block(200'000);
        EXPECT_EQ(source->read(block), c.frames) << c.name;
    }
}

// --- a long file ---------------------------------------------------------------------------

// The process's peak resident memory, in KiB.
long peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Two hours of a key press every 3 s, at 8 kHz in 8 bits (58 MB): read through, its frames
// decoded one by one as a live reader would, in memory that does not grow with the file.
TEST(LongSoundFile, TwoHoursAreReadInBoundedMemory) {
    constexpr int kRate = 8'000;
    constexpr int kPresses = 2'400;
    constexpr double kPeriodUs = 3'000'000.0;
    constexpr long kMaxGrowthKiB = 16 * 1024;
    const rc5::Frame frame{1, 5, 12};
    portlines::Timeline period =
        tarvik_test::frameTrain(std::span(&frame, 1), rc5::kNominalHalfBitUs, 0.0, 100'000.0);
    InputModel model;
    model.rate = kRate;
    model.noiseDb = -30.0;
    const std::vector<float> samples = tarvik_test::sampleLine(period, model, kPeriodUs);

    const std::filesystem::path path = scratch("two-hours.wav");
    {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
        SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < kPresses; ++i) {
            sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        }
        sf_close(file);
    }
    const long before = peakMemoryKiB();
    auto stream = audio::openSoundFile(path.string());
    std::vector<capture::Level> block;
    std::vector<capture::Level> group;
    int right = 0;
    std::int64_t endNs = 0;
    while (stream->read(block, 256)) {
        for (const capture::Level& level : block) {
            endNs = level.startNs + level.lengthNs;
            if (level.level == 1 && level.lengthNs > 40'000'000) {
                for (const rc5::Frame& found : tarvik_test::decodeFrames(group)) {
                    right += found == frame ? 1 : 0;
                }
                group.clear();
            } else {
                group.push_back(level);
            }
        }
        block.clear();
    }
    const long growth = peakMemoryKiB() - before;
    stream.reset();  // closed first: Windows removes no open file
    std::filesystem::remove_all(path.parent_path());
    EXPECT_EQ(right, kPresses);
    EXPECT_EQ(endNs, static_cast<std::int64_t>(kPresses) * 3'000'000'000LL);
    EXPECT_LT(growth, kMaxGrowthKiB) << "peak memory grew by " << growth << " KiB";
}

}  // namespace
