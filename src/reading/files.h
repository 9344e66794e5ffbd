// SPDX-License-Identifier: MIT
// Any file a program opens as a capture: a sound file by its content (a RIFF WAVE, FLAC,
// AIFF ... header), a capture file (trace text, VCD, sigrok session) by its content, or
// either by its name's extension; and a sound's channel as a user names it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "audio/edge_finder.h"
#include "capture/level.h"

namespace reading {

struct FileOptions {
    // A capture file's line by its name or number; a sound's channel by its number from 1,
    // or left or right. Empty: the one that carries the signal.
    std::string channel;
    audio::Polarity polarity = audio::Polarity::Auto;  // of a sound
    // Raised from another thread (a stop signal, a window's Cancel) to end a long read.
    const std::atomic<bool>* stop = nullptr;
};

// Throws capture::ReadError naming the file and the reason, also for a sound's channel that
// is no channel.
std::unique_ptr<capture::LevelStream> openAnyFile(const std::string& path,
                                                  const FileOptions& options = {});

// A sound's channel as --channel names it: a number from 1, or left or right; counted from
// 0, or -1 for an empty text (the channel that carries the signal). Throws
// capture::ReadError for any other text.
int soundChannel(std::string_view text);

}  // namespace reading
