// SPDX-License-Identifier: MIT
// Sound files as sources of samples and of levels: WAV, FLAC, AIFF, Ogg and what else
// libsndfile reads, streamed a block at a time; and the raw samples of a capture written to
// a WAV file.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "audio/edge_finder.h"
#include "audio/samples.h"
#include "capture/level.h"

namespace audio {

// Frames of a sound file read per block: 4096 frames hold a few RC-5 levels at most rates.
inline constexpr std::size_t kFileBlockFrames = 4096;

// Whether a file's first bytes (or, when they say nothing, its name) are a sound file's:
// RIFF/RIFX/RF64 WAVE, FORM AIFF/AIFC, fLaC, OggS, .snd, CAF; or .wav, .flac, .aif(f),
// .ogg, .oga, .caf, .au, .snd, .w64.
bool looksLikeSoundFile(std::span<const std::byte> head, std::string_view path);

// The samples of a sound file. Throws capture::ReadError naming the file and the reason (it
// cannot be opened, it is not a sound file that can be read, its format is not supported).
std::unique_ptr<SampleSource> openSampleFile(const std::string& path);

// The levels of a sound file, found by the edge finder (info: source "file", the line's
// name the file and its channel, the resolution one sample period). Throws as
// openSampleFile does; a file that breaks off is read as far as it goes, and then its error
// is thrown by read().
std::unique_ptr<capture::LevelStream> openSoundFile(const std::string& path,
                                                    const EdgeOptions& options = {});

// Whether this build reads sound files (a build without libsndfile does not).
bool soundFilesSupported();

// Writes samples as a WAV file (32-bit float keeps any source's samples exactly) through a
// saving::SafeFile, whose rules for the target hold (a device, FIFO or folder is refused): the
// file becomes the target on close(); one destroyed before, or whose writing failed, leaves
// the old file or none, never half a file, and no temporary file.
class SoundFileWriter {
public:
    // Throws saving::WriteError when it cannot be made, saying why; a failed write or close()
    // throws it too, and then every later call.
    SoundFileWriter(const std::string& path, const SampleFormat& format);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void write(std::span<const float> interleaved);
    // Finishes the file and gives it its name.
    void close();

private:
    struct File;
    std::unique_ptr<File> file_;
};

// A source that writes every block it passes on to a sound file, closed when the source
// ends or fails (what came before a failure is kept), or when the source is destroyed first. A
// write that fails throws saving::WriteError from read() (not a capture::ReadError: the sound
// itself is fine) and gives the file up: the old one stays.
std::unique_ptr<SampleSource> savingTo(std::unique_ptr<SampleSource> source,
                                       const std::string& path);

}  // namespace audio
