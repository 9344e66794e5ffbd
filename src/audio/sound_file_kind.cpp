// SPDX-License-Identifier: MIT
// What every build knows of sound files: which files are sound, and their levels from the
// samples that the build's reader gives.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "audio/sample_levels.h"
#include "audio/sound_file.h"

namespace audio {

namespace {

bool startsWith(std::span<const std::byte> head, std::size_t at, std::string_view magic) {
    if (head.size() < at + magic.size()) {
        return false;
    }
    return std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

std::string lowerExtension(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

}  // namespace

bool looksLikeSoundFile(std::span<const std::byte> head, std::string_view path) {
    for (const std::string_view riff : {"RIFF", "RIFX", "RF64"}) {
        if (startsWith(head, 0, riff) && startsWith(head, 8, "WAVE")) {
            return true;
        }
    }
    if (startsWith(head, 0, "FORM") &&
        (startsWith(head, 8, "AIFF") || startsWith(head, 8, "AIFC"))) {
        return true;
    }
    for (const std::string_view magic : {"fLaC", "OggS", ".snd", "caff", "riff"}) {
        if (startsWith(head, 0, magic)) {
            return true;
        }
    }
    static constexpr std::array<std::string_view, 10> kExtensions = {
        ".wav", ".flac", ".aif", ".aiff", ".ogg", ".oga", ".caf", ".au", ".snd", ".w64"};
    const std::string extension = lowerExtension(path);
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::unique_ptr<capture::LevelStream> openSoundFile(const std::string& path,
                                                    const EdgeOptions& options) {
    std::unique_ptr<SampleSource> source = openSampleFile(path);
    const SampleFormat format = source->format();
    if (options.channel >= format.channels) {
        throw capture::ReadError(path + ": there is no channel " +
                                 std::to_string(options.channel + 1) + " in it (it has " +
                                 std::to_string(format.channels) + ")");
    }
    capture::CaptureInfo info;
    info.source = "file";
    info.lineName = path;
    if (options.channel >= 0) {
        info.lineName += ", channel " + std::to_string(options.channel + 1);
    }
    return std::make_unique<SampleLevels>(std::move(source), options, std::move(info),
                                          kFileBlockFrames);
}

}  // namespace audio
