// SPDX-License-Identifier: MIT
// Sound files in a build without libsndfile: none is read or written, and each attempt says
// so.
#include "audio/sound_file.h"

#include "saving/safe_file.h"

namespace audio {

namespace {

constexpr const char* kNotInThisBuild = ": this build of Tarvik reads and writes no sound files";

}  // namespace

bool soundFilesSupported() {
    return false;
}

std::unique_ptr<SampleSource> openSampleFile(const std::string& path) {
    throw capture::ReadError(path + kNotInThisBuild);
}

struct SoundFileWriter::File {};

SoundFileWriter::SoundFileWriter(const std::string& path, const SampleFormat& /*format*/) {
    throw saving::WriteError(path + kNotInThisBuild);
}

SoundFileWriter::~SoundFileWriter() = default;

void SoundFileWriter::write(std::span<const float> /*interleaved*/) {}

void SoundFileWriter::close() {}

std::unique_ptr<SampleSource> savingTo(std::unique_ptr<SampleSource> /*source*/,
                                       const std::string& path) {
    throw saving::WriteError(path + kNotInThisBuild);
}

}  // namespace audio
