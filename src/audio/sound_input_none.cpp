// SPDX-License-Identifier: MIT
// Live sound input in a build without a sound system: no devices, and a clear refusal.
#include "audio/sound_input.h"

#include "capture/level.h"

namespace audio {

namespace {

class NoSoundInput final : public SoundInput {
public:
    std::vector<SoundDevice> devices() override { return {}; }
    std::unique_ptr<LiveSource> open(const SoundRequest& /*request*/) override {
        throw capture::ReadError("this build of Tarvik has no live sound input");
    }
    std::string systemName() const override { return "none"; }
};

}  // namespace

std::unique_ptr<SoundInput> systemSoundInput() {
    return std::make_unique<NoSoundInput>();
}

}  // namespace audio
