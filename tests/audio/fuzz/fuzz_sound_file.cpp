// SPDX-License-Identifier: MIT
// Fuzz target: a sound file read through libsndfile and the edge finder, from a corpus of
// small WAV, FLAC and AIFF files.
#include "audio/sound_file.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return capture::fuzz::fuzzOne(
        data, size, ".wav", [](const std::string& path) { return audio::openSoundFile(path); });
}
