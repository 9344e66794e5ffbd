// SPDX-License-Identifier: MIT
// Makes the sound file fuzzer's first corpus: an RC-5 frame at 8 kHz as WAV (8 and 16-bit,
// float, stereo), FLAC and AIFF, each a few kilobytes.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "portlines/levels.h"
#include "rc5/encoder.h"

// Samples one encoded frame into a single mono buffer, then writes that buffer in each listed
// format to the "sound" folder under the given path. Exits with 2 on wrong usage and with 1 at the
// first file that cannot be opened, leaving the ones already written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "sound";
    std::filesystem::create_directories(folder);
    constexpr int kRate = 8'000;
    const portlines::Timeline line = rc5::encodeFrame({1, 5, 12}, {}, 2'000.0);
    // Integer division gives 266 samples, 33.25 ms at 8 kHz.
    std::vector<float> samples(static_cast<std::size_t>(kRate / 30));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Multiplying in 64 bits before dividing keeps the time exact: sample 3 falls at 375,000
        // ns.
        const auto ns = static_cast<std::int64_t>(i) * 1'000'000'000 / kRate;
        samples[i] = line.levelAt(ns) == portlines::kIdleLevel ? 0.3F : -0.3F;
    }
    struct Seed {
        const char* name;
        int format;
        int channels;
    };
    const Seed seeds[] = {{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                          {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
                          {"float-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
                          {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
                          {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1}};
    for (const Seed& seed : seeds) {
        SF_INFO info{};
        // For writing, libsndfile needs rate, channels and format set before the open.
        info.samplerate = kRate;
        info.channels = seed.channels;
        info.format = seed.format;
        const std::string path = (folder / seed.name).string();
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            // With no handle to ask, a null one gives the reason the last open failed.
            std::fprintf(stderr, "make_sound_seeds: %s: %s\n", path.c_str(), sf_strerror(nullptr));
            return 1;
        }
        std::vector<float> frames;
        for (const float s : samples) {
            for (int c = 0; c < seed.channels; ++c) {
                // The signal goes on the last channel and silence on the others, so stereo
                // interleaves as 0, s.
                frames.push_back(c == seed.channels - 1 ? s : 0.0F);
            }
        }
        // The count is in frames, not single values, so it stays 266 for stereo, though the buffer
        // holds 532.
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    return 0;
}
