// SPDX-License-Identifier: MIT
// A build without libpulse asks no sound server for its sources.
#include "audio/sound_server.h"

namespace audio {

std::optional<ServerSources> soundServerSources() {
    return std::nullopt;
}

}  // namespace audio
