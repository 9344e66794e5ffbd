// SPDX-License-Identifier: MIT
// What ALSA's capture and playback backends share: a device's name as their messages quote it,
// and ALSA's PCM devices of one direction as its name hints list them. Included by those two
// files alone.
#pragma once

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sound_input.h"

namespace audio::alsa {

inline std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The PCM devices of `direction` ("Input", "Output"), those of both directions among them;
// ALSA's "null" left out. Gives ALSA's negative error code, or 0, in `error`.
inline std::vector<SoundDevice> devices(const std::string& direction, int& error) {
    void** hints = nullptr;
    error = snd_device_name_hint(-1, "pcm", &hints);
    std::vector<SoundDevice> found;
    if (error < 0) {
        return found;
    }
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* ioid = snd_device_name_get_hint(*hint, "IOID");
        const bool wanted = ioid == nullptr || std::string(ioid) == direction;
        if (wanted && name != nullptr && std::string(name) != "null") {
            std::string text = description != nullptr ? description : "";
            std::replace(text.begin(), text.end(), '\n', ' ');
            found.push_back({name, text});
        }
        free(name);         // NOLINT: ALSA hands these out from malloc
        free(description);  // NOLINT
        free(ioid);         // NOLINT
    }
    snd_device_name_free_hint(hints);
    return found;
}

}  // namespace audio::alsa
