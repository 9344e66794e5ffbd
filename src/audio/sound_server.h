// SPDX-License-Identifier: MIT
// The sound server's capture sources and playback sinks (PulseAudio, or PipeWire through
// its PulseAudio service), which ALSA's pulse plugin reaches but ALSA itself does not list:
// asked of the server. sound_server_pulse.cpp asks it through libpulse; sound_server_none.cpp, for
// a build without libpulse, finds no server.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace audio {

struct ServerDevice {
    std::string name;         // the server's name of it ("alsa_input.usb-…", "irpipe")
    std::string description;  // what the server shows a person
};

struct ServerDevices {
    std::string defaultDevice;          // the name of the server's default one; may be empty
    std::vector<ServerDevice> devices;  // sources without the monitors of outputs, or sinks
};

enum class ServerDirection { Sources, Sinks };

// The sources or sinks of the server that a client of this user reaches (PULSE_SERVER, or
// the user's runtime folder); nothing when no server answers within a second. Never starts
// one.
std::optional<ServerDevices> soundServerDevices(ServerDirection direction);

}  // namespace audio
