// SPDX-License-Identifier: MIT
// Any file opened as a capture: its first bytes looked at for a sound file's header, then
// the capture library's readers, then the name.
#include "reading/files.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <vector>

#include "audio/sound_file.h"
#include "capture/files.h"

namespace reading {

namespace {

// Enough of a file's start to tell a sound file by its header.
constexpr std::size_t kSoundHeadBytes = 16;
// No sound file has more channels than this.
constexpr int kMostSoundChannels = 1'000;

audio::EdgeOptions edgeOptions(const FileOptions& options) {
    audio::EdgeOptions edges;
    edges.polarity = options.polarity;
    edges.channel = soundChannel(options.channel);
    return edges;
}

}  // namespace

int soundChannel(std::string_view text) {
    if (text.empty()) {
        return -1;
    }
    if (text == "left") {
        return 0;
    }
    if (text == "right") {
        return 1;
    }
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || number > kMostSoundChannels) {
            throw capture::ReadError("--channel \"" + std::string(text) +
                                     "\": a sound's channel is a number from 1, or left or right");
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1) {
        throw capture::ReadError("--channel counts a sound's channels from 1");
    }
    return number - 1;
}

std::unique_ptr<capture::LevelStream> openAnyFile(const std::string& path,
                                                  const FileOptions& options) {
    std::vector<std::byte> head(kSoundHeadBytes);
    {
        std::ifstream file(path, std::ios::binary);
        file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    }
    if (!head.empty() && audio::looksLikeSoundFile(head, "")) {
        return audio::openSoundFile(path, edgeOptions(options));
    }
    try {
        return capture::openCaptureFile(path, capture::OpenOptions{options.channel, options.stop});
    } catch (const capture::Stopped&) {
        throw;
    } catch (const capture::ReadError&) {
        // A sound file whose header says nothing (a raw .au) is known by its name alone.
        if (audio::looksLikeSoundFile({}, path)) {
            return audio::openSoundFile(path, edgeOptions(options));
        }
        throw;
    }
}

}  // namespace reading
