// SPDX-License-Identifier: MIT
// Live sound output in a build without a sound system: no devices, and a clear refusal.
#include "audio/sound_output.h"

namespace audio {

namespace {

constexpr const char* kNoOutput = "this build of Tarvik has no live sound output";

class NoSoundOutput final : public SoundOutput {
public:
    std::vector<SoundDevice> devices() override { return {}; }
    std::vector<int> offeredRates(const std::string& /*device*/, int /*channels*/) override {
        throw PlaybackError(kNoOutput);
    }
    std::unique_ptr<Playback> open(const PlaybackRequest& /*request*/) override {
        throw PlaybackError(kNoOutput);
    }
    std::string systemName() const override { return "none"; }
};

}  // namespace

std::unique_ptr<SoundOutput> systemSoundOutput() {
    return std::make_unique<NoSoundOutput>();
}

}  // namespace audio
