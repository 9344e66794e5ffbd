// SPDX-License-Identifier: MIT
// Sound files through libsndfile: read a block at a time, written as 32-bit float WAV.
#include "audio/sound_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "audio/sndfile_api.h"
#include "saving/safe_file.h"

namespace audio {

namespace {

// libsndfile, whose presence openSampleFile and SoundFileWriter make sure of before any other
// call.
const SndfileApi& library() {
    std::string why;
    return *sndfileApi(why);
}

// libsndfile, or the error `Error` saying that `path` cannot be read or written without it.
template <typename Error>
void requireLibrary(const std::string& path) {
    std::string why;
    if (sndfileApi(why) == nullptr) {
        throw Error(path + ": sound files need libsndfile, and " + why);
    }
}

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

// Little-endian numbers of a RIFF header.
std::uint32_t littleEndian(const std::array<char, 8>& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// A WAV file whose data chunk announces more bytes than the file holds: a recording that was
// cut off (a full disk, a program killed). libsndfile reads what is there and says nothing.
struct CutShort {
    std::uint64_t announcedBytes = 0;
    std::uint64_t presentBytes = 0;
    std::uint32_t blockBytes = 0;  // of one frame
};

std::optional<CutShort> wavCutShort(const std::string& path) {
    constexpr std::size_t kMostChunks = 64;
    constexpr std::uint32_t kSizeNotKnown = 0xFFFFFFFF;  // as streaming writers leave it
    constexpr std::size_t kBlockAlignAt = 12;            // in the fmt chunk
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::array<char, 8> bytes{};
    std::array<char, 4> wave{};
    if (!file.read(bytes.data(), bytes.size()) || !file.read(wave.data(), wave.size()) ||
        std::string_view(bytes.data(), 4) != "RIFF" || std::string_view(wave.data(), 4) != "WAVE") {
        return std::nullopt;
    }
    std::error_code error;
    const std::uint64_t fileBytes = std::filesystem::file_size(std::filesystem::path(path), error);
    std::uint64_t offset = 12;
    CutShort cut;
    for (std::size_t chunk = 0; chunk < kMostChunks && !error; ++chunk) {
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file.read(bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        const std::string_view id(bytes.data(), 4);
        const std::uint32_t size = littleEndian(bytes, 4, 4);
        if (id == "fmt " && size >= kBlockAlignAt + 2) {
            std::array<char, 8> format{};
            file.seekg(static_cast<std::streamoff>(offset + 8 + 8));
            if (file.read(format.data(), format.size())) {
                cut.blockBytes = littleEndian(format, kBlockAlignAt - 8, 2);
            }
        }
        if (id == "data") {
            cut.announcedBytes = size;
            cut.presentBytes = fileBytes > offset + 8 ? fileBytes - offset - 8 : 0;
            if (size == 0 || size == kSizeNotKnown || cut.announcedBytes <= cut.presentBytes ||
                cut.blockBytes == 0) {
                return std::nullopt;
            }
            return cut;
        }
        offset += 8 + std::uint64_t{size} + (size & 1U);
    }
    return std::nullopt;
}

// The seconds of whole frames in `bytes`.
std::string secondsOf(std::uint64_t bytes, std::uint32_t blockBytes, int rate) {
    const std::uint64_t frames = bytes / blockBytes;
    const double seconds = static_cast<double>(frames) / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

class FileSource final : public SampleSource {
public:
    FileSource(std::string path, SNDFILE* file, const SF_INFO& sfInfo)
        : path_(std::move(path)), file_(file) {
        format_.rate = sfInfo.samplerate;
        format_.channels = sfInfo.channels;
        format_.encoding = encodingOf(sfInfo.format);
        if (const std::optional<CutShort> cut = wavCutShort(path_); cut && format_.rate > 0) {
            warning_ = path_ + ": cut short: its header announces " +
                       secondsOf(cut->announcedBytes, cut->blockBytes, format_.rate) +
                       " of sound and the file holds " +
                       secondsOf(cut->presentBytes, cut->blockBytes, format_.rate) +
                       " (a recording that did not finish?); what it holds is read";
        }
    }
    ~FileSource() override { library().close(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    const SampleFormat& format() const override { return format_; }

    std::size_t read(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(format_.channels);
        const sf_count_t frames =
            library().readfFloat(file_, out.data(), static_cast<sf_count_t>(out.size() / channels));
        if (frames <= 0 && library().error(file_) != SF_ERR_NO_ERROR) {
            throw capture::ReadError(path_ + ": reading stopped at sample frame " +
                                     std::to_string(framesRead_) + ": " +
                                     library().strerror(file_));
        }
        const auto count = static_cast<std::size_t>(std::max<sf_count_t>(frames, 0));
        // A float file may hold anything: NaN becomes silence, the rest is clipped.
        for (float& value : out.first(count * channels)) {
            value = std::isnan(value) ? 0.0F : std::clamp(value, -1.0F, 1.0F);
        }
        framesRead_ += count;
        return count;
    }

    std::string warning() const override { return warning_; }

private:
    std::string path_;
    SNDFILE* file_;
    SampleFormat format_;
    std::uint64_t framesRead_ = 0;
    std::string warning_;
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
        library().command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            library().command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info));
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
    requireLibrary<capture::ReadError>(path);
    SF_INFO sfInfo{};
    SNDFILE* file = library().open(path.c_str(), SFM_READ, &sfInfo);
    if (file == nullptr) {
        const std::string reason = library().strerror(nullptr);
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

namespace {

// The WAV file written through libsndfile's virtual I/O into a safe file, so that libsndfile
// never opens a name of its own.
struct WavOutput {
    std::string path;
    std::unique_ptr<saving::SafeFile> out;
    SF_VIRTUAL_IO io{};
    SNDFILE* sound = nullptr;
    int channels = 1;
    std::string error;  // the first failed write's reason, as the safe file gave it

    // A failed write gives up the temporary file at once.
    void fail(const saving::WriteError& failure) {
        if (error.empty()) {
            error = failure.what();
        }
        out.reset();
    }
};

WavOutput& fileOf(void* user) {
    return *static_cast<WavOutput*>(user);
}

sf_count_t fileLength(void* user) {
    const WavOutput& file = fileOf(user);
    return file.out ? static_cast<sf_count_t>(file.out->size()) : 0;
}

sf_count_t seekFile(sf_count_t offset, int whence, void* user) {
    WavOutput& file = fileOf(user);
    if (!file.out) {
        return -1;
    }
    sf_count_t to = offset;
    if (whence == SEEK_CUR) {
        to += static_cast<sf_count_t>(file.out->position());
    } else if (whence == SEEK_END) {
        to += static_cast<sf_count_t>(file.out->size());
    }
    try {
        file.out->seek(static_cast<std::uint64_t>(std::max<sf_count_t>(to, 0)));
    } catch (const saving::WriteError& failure) {
        file.fail(failure);
        return -1;
    }
    return to;
}

sf_count_t readFile(void* /*data*/, sf_count_t /*count*/, void* /*user*/) {
    return 0;  // a file being written is never read back
}

sf_count_t writeFile(const void* data, sf_count_t count, void* user) {
    WavOutput& file = fileOf(user);
    if (!file.out || count < 0) {
        return 0;
    }
    try {
        file.out->write(data, static_cast<std::size_t>(count));
    } catch (const saving::WriteError& failure) {
        file.fail(failure);
        return 0;
    }
    return count;
}

sf_count_t tellFile(void* user) {
    const WavOutput& file = fileOf(user);
    return file.out ? static_cast<sf_count_t>(file.out->position()) : -1;
}

}  // namespace

struct SoundFileWriter::File : WavOutput {};

SoundFileWriter::SoundFileWriter(const std::string& path, const SampleFormat& format)
    : file_(std::make_unique<File>()) {
    requireLibrary<saving::WriteError>(path);
    file_->path = path;
    file_->channels = format.channels;
    file_->out = std::make_unique<saving::SafeFile>(path);
    file_->io = SF_VIRTUAL_IO{fileLength, seekFile, readFile, writeFile, tellFile};
    SF_INFO sfInfo{};
    sfInfo.samplerate = format.rate;
    sfInfo.channels = format.channels;
    sfInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_->sound =
        library().openVirtual(&file_->io, SFM_WRITE, &sfInfo, static_cast<WavOutput*>(file_.get()));
    if (file_->sound == nullptr) {
        // Nothing is left of it: the temporary file goes with the safe file.
        const std::string reason =
            file_->error.empty() ? library().strerror(nullptr) : file_->error;
        file_->out.reset();
        throw saving::WriteError(path + ": the sound cannot be saved there (" + reason + ")");
    }
}

SoundFileWriter::~SoundFileWriter() {
    if (file_->sound != nullptr) {
        library().close(file_->sound);
    }
}

void SoundFileWriter::write(std::span<const float> interleaved) {
    if (file_->sound == nullptr) {
        throw saving::WriteError(file_->path + ": the saved sound was given up before");
    }
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(file_->channels));
    if (library().writefFloat(file_->sound, interleaved.data(), frames) != frames || !file_->out) {
        const std::string reason =
            file_->error.empty() ? std::string(library().strerror(file_->sound)) : file_->error;
        library().close(file_->sound);
        file_->sound = nullptr;
        file_->out.reset();
        throw saving::WriteError(file_->path + ": saving the sound failed (" + reason + ")");
    }
}

void SoundFileWriter::close() {
    if (file_->sound == nullptr) {
        if (!file_->out) {
            throw saving::WriteError(file_->path + ": the saved sound was given up before");
        }
        return;  // closed before
    }
    const int closed = library().close(file_->sound);  // writes the header's sizes
    file_->sound = nullptr;
    if (closed != 0 || !file_->out) {
        const std::string reason =
            file_->error.empty() ? library().errorNumber(closed) : file_->error;
        file_->out.reset();
        throw saving::WriteError(file_->path + ": the saved sound could not be finished (" +
                                 reason + ")");
    }
    const std::unique_ptr<saving::SafeFile> out = std::move(file_->out);
    out->commit();
}

namespace {

class SavingSource final : public SampleSource {
public:
    SavingSource(std::unique_ptr<SampleSource> inner, const std::string& path)
        : inner_(std::move(inner)), writer_(path, inner_->format()) {}
    // A recording that ends before its source does is kept as far as it went; one whose
    // writing failed was given up then and is not put in place.
    ~SavingSource() override {
        try {
            writer_.close();
        } catch (const saving::WriteError&) {
            // Nothing to tell from a destructor; the old file stays.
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
