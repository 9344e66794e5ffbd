// SPDX-License-Identifier: MIT
// The sound server's capture sources (PulseAudio, or PipeWire through its PulseAudio
// service), which ALSA's pulse plugin reaches but ALSA itself does not list: asked of the
// server. sound_server_pulse.cpp asks it through libpulse; sound_server_none.cpp, for a
// build without libpulse, finds no server.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace audio {

struct ServerSource {
    std::string name;         // the server's name of it ("alsa_input.usb-…", "irpipe")
    std::string description;  // what the server shows a person
};

struct ServerSources {
    std::string defaultSource;          // the name of the server's default input; may be empty
    std::vector<ServerSource> sources;  // the inputs, the monitors of outputs left out
};

// The sources of the server that a client of this user reaches (PULSE_SERVER, or the
// user's runtime folder); nothing when no server answers within a second. Never starts one.
std::optional<ServerSources> soundServerSources();

}  // namespace audio
