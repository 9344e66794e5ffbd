// SPDX-License-Identifier: MIT
// A build without libpulse asks no sound server for its sources or sinks.
#include "audio/sound_server.h"

namespace audio {

std::optional<ServerDevices> soundServerDevices(ServerDirection /*direction*/) {
    return std::nullopt;
}

}  // namespace audio
