// SPDX-License-Identifier: MIT
// Sound files through libsndfile: read a block at a time, written as 32-bit float WAV.
#include "audio/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace audio {

namespace {

SampleEncoding encodingOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            return SampleEncoding::U8;
        case SF_FORMAT_PCM_S8:
            return SampleEncoding::S8;
        case SF_FORMAT_PCM_24:
            return SampleEncoding::S24;
        case SF_FORMAT_PCM_32:
            return SampleEncoding::S32;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
            return SampleEncoding::Float32;
        default:
            return SampleEncoding::S16;  // 16-bit PCM, and the compressed kinds below it
    }
}

class FileSource final : public SampleSource {
public:
    FileSource(std::string path, SNDFILE* file, const SF_INFO& sfInfo)
        : path_(std::move(path)), file_(file) {
        format_.rate = sfInfo.samplerate;
        format_.channels = sfInfo.channels;
        format_.encoding = encodingOf(sfInfo.format);
    }
    ~FileSource() override { sf_close(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    const SampleFormat& format() const override { return format_; }

    std::size_t read(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(format_.channels);
        const sf_count_t frames =
            sf_readf_float(file_, out.data(), static_cast<sf_count_t>(out.size() / channels));
        if (frames <= 0 && sf_error(file_) != SF_ERR_NO_ERROR) {
            throw capture::ReadError(path_ + ": reading stopped at sample frame " +
                                     std::to_string(framesRead_) + ": " + sf_strerror(file_));
        }
        const auto count = static_cast<std::size_t>(std::max<sf_count_t>(frames, 0));
        // A float file may hold anything: NaN becomes silence, the rest is clipped.
        for (float& value : out.first(count * channels)) {
            value = std::isnan(value) ? 0.0F : std::clamp(value, -1.0F, 1.0F);
        }
        framesRead_ += count;
        return count;
    }

private:
    std::string path_;
    SNDFILE* file_;
    SampleFormat format_;
    std::uint64_t framesRead_ = 0;
};

// The compressed kind that a file's first bytes name, when the libsndfile linked in was built
// without its codec (the Windows build's has no FLAC, Ogg or MP3): its name, or empty.
std::string kindWithoutCodec(const std::string& path) {
    struct Kind {
        std::string_view magic;
        int major;
        const char* name;
    };
    static constexpr std::array<Kind, 4> kKinds = {{{"fLaC", SF_FORMAT_FLAC, "FLAC"},
                                                    {"OggS", SF_FORMAT_OGG, "Ogg"},
                                                    {"ID3", SF_FORMAT_MPEG, "MP3"},
                                                    {"\xFF\xFB", SF_FORMAT_MPEG, "MP3"}}};
    std::array<char, 4> head{};
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    file.read(head.data(), head.size());
    const std::string_view start(head.data(), static_cast<std::size_t>(file.gcount()));
    for (const Kind& kind : kKinds) {
        if (!start.starts_with(kind.magic)) {
            continue;
        }
        int count = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info));
            if (info.format == kind.major) {
                return "";
            }
        }
        return kind.name;
    }
    return "";
}

}  // namespace

bool soundFilesSupported() {
    return true;
}

std::unique_ptr<SampleSource> openSampleFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        throw capture::ReadError(path + ": is a folder, not a sound file");
    }
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (file == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        if (!std::filesystem::exists(path, ignored)) {
            throw capture::ReadError(path + ": no such file");
        }
        if (const std::string kind = kindWithoutCodec(path); !kind.empty()) {
            throw capture::ReadError(path + ": " + kind + " files are not read by this build of " +
                                     "Tarvik, whose libsndfile has no " + kind + " codec (it " +
                                     "reads WAV, AIFF, AU, CAF and the other uncompressed " +
                                     "kinds): convert it to WAV");
        }
        throw capture::ReadError(path + ": not a sound file that can be read (" + reason + ")");
    }
    auto source = std::make_unique<FileSource>(path, file, sfInfo);
    if (const std::string problem = checkFormat(source->format()); !problem.empty()) {
        throw capture::ReadError(path + ": " + problem);
    }
    return source;
}

struct SoundFileWriter::File {
    std::string path;
    std::string partPath;
    SNDFILE* file = nullptr;
    int channels = 1;
};

SoundFileWriter::SoundFileWriter(const std::string& path, const SampleFormat& format)
    : file_(std::make_unique<File>()) {
    file_->path = path;
    file_->partPath = path + ".part";
    file_->channels = format.channels;
    SF_INFO sfInfo{};
    sfInfo.samplerate = format.rate;
    sfInfo.channels = format.channels;
    sfInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_->file = sf_open(file_->partPath.c_str(), SFM_WRITE, &sfInfo);
    if (file_->file == nullptr) {
        throw capture::ReadError(path + ": the sound cannot be saved there (" +
                                 sf_strerror(nullptr) + ")");
    }
}

SoundFileWriter::~SoundFileWriter() {
    if (file_->file != nullptr) {
        sf_close(file_->file);
        std::error_code ignored;
        std::filesystem::remove(file_->partPath, ignored);
    }
}

void SoundFileWriter::write(std::span<const float> interleaved) {
    if (file_->file == nullptr) {
        return;
    }
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(file_->channels));
    if (sf_writef_float(file_->file, interleaved.data(), frames) != frames) {
        throw capture::ReadError(file_->path + ": saving the sound failed (" +
                                 sf_strerror(file_->file) + ")");
    }
}

void SoundFileWriter::close() {
    if (file_->file == nullptr) {
        return;
    }
    const int closed = sf_close(file_->file);
    file_->file = nullptr;
    std::error_code error;
    if (closed == 0) {
        std::filesystem::rename(file_->partPath, file_->path, error);
    }
    if (closed != 0 || error) {
        std::filesystem::remove(file_->partPath, error);
        throw capture::ReadError(file_->path + ": the saved sound could not be finished");
    }
}

namespace {

class SavingSource final : public SampleSource {
public:
    SavingSource(std::unique_ptr<SampleSource> inner, const std::string& path)
        : inner_(std::move(inner)), writer_(path, inner_->format()) {}
    ~SavingSource() override {
        try {
            writer_.close();
        } catch (const capture::ReadError&) {
            // Nothing to tell from a destructor; the file is left out rather than half.
        }
    }
    SavingSource(const SavingSource&) = delete;
    SavingSource& operator=(const SavingSource&) = delete;

    const SampleFormat& format() const override { return inner_->format(); }
    std::uint64_t droppedFrames() const override { return inner_->droppedFrames(); }

    std::size_t read(std::span<float> out) override {
        std::size_t frames = 0;
        try {
            frames = inner_->read(out);
        } catch (const capture::ReadError&) {
            writer_.close();  // what came before the failure is kept
            throw;
        }
        if (frames == 0) {
            writer_.close();
            return 0;
        }
        writer_.write(out.first(frames * static_cast<std::size_t>(format().channels)));
        return frames;
    }

private:
    std::unique_ptr<SampleSource> inner_;
    SoundFileWriter writer_;
};

}  // namespace

std::unique_ptr<SampleSource> savingTo(std::unique_ptr<SampleSource> source,
                                       const std::string& path) {
    return std::make_unique<SavingSource>(std::move(source), path);
}

}  // namespace audio
