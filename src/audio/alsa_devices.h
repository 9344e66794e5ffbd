// SPDX-License-Identifier: MIT
// What ALSA's capture and playback backends share: a device's name as their messages quote it,
// ALSA's own messages kept for the error they explain rather than printed, and the list of
// one direction's devices as a user knows them. Included by those two files alone.
#pragma once

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_input.h"
#include "audio/sound_server.h"

namespace audio::alsa {

inline constexpr const char* kDefaultDevice = "default";

inline std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// ALSA's messages of the calls on this thread since the last clear, each without the place
// in ALSA's source that it names first ("pcm.c:2666:(snd_pcm_open_noupdate) ").
inline thread_local std::vector<std::string> messages;

// NOLINTNEXTLINE(cert-dcl50-cpp): ALSA's handler type is a C variadic function
__attribute__((format(printf, 5, 6))) inline void keepMessage(const char* /*file*/, int /*line*/,
                                                              const char* /*function*/, int /*err*/,
                                                              const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    messages.emplace_back(text);
}

// From now on ALSA's messages never reach stderr: they are kept and told in the error they
// explain.
inline void keepMessages() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(keepMessage); });
}

inline bool saidByAlsa(const char* part) {
    return std::any_of(messages.begin(), messages.end(),
                       [part](const std::string& m) { return m.find(part) != std::string::npos; });
}

// A failure in words, with ALSA's last message where nothing more is known, and the
// system's code last.
inline std::string inWords(const char* why, const char* otherwise, int error) {
    const std::string words =
        why != nullptr ? why : (messages.empty() ? otherwise : messages.back());
    return words + " (ALSA error " + std::to_string(error) + ": " + snd_strerror(error) + ")";
}

// Why a device did not open, from ALSA's messages of the attempt and its error. `none` is
// what the default's missing card means, `listedBy` the option that lists the devices.
inline std::string openFailure(const std::string& device, int error, const char* none,
                               const char* listedBy) {
    std::string unknown;
    const char* why = nullptr;
    if (saidByAlsa("cannot find card") || saidByAlsa("Cannot get card index")) {
        why = device == kDefaultDevice ? none : "there is no such sound card";
    } else if (saidByAlsa("Unknown PCM")) {
        unknown = std::string("ALSA knows no device of that name; ") + listedBy +
                  " lists those there are";
        why = unknown.c_str();
    } else if (saidByAlsa("PulseAudio: Unable to connect")) {
        why = "the sound server (PulseAudio or PipeWire) does not answer";
    } else if (error == -EBUSY) {
        why = "another program holds the device";
    } else if (error == -EACCES || error == -EPERM) {
        why = "no permission to use the device (is the user in the group \"audio\"?)";
    }
    return inWords(why, "ALSA refuses it", error);
}

// A name as an argument of an ALSA device ("pulse:NAME"): quoted unless plain.
inline std::string argumentText(const std::string& name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    });
    return plain ? name : quoted(name);
}

// The sound cards' devices of `direction` ("Input", "Output"), as ALSA's hints name them
// ("hw:CARD=PCH,DEV=0"), with the card's and the device's name ("HDA Intel PCH, ALC892
// Analog").
inline std::vector<SoundDevice> cardDevices(const std::string& direction) {
    void** hints = nullptr;
    messages.clear();
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
        return {};
    }
    std::vector<SoundDevice> found;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* ioid = snd_device_name_get_hint(*hint, "IOID");
        const bool wanted = ioid == nullptr || std::string(ioid) == direction;
        if (wanted && name != nullptr && std::string(name).rfind("hw:", 0) == 0) {
            std::string text = description != nullptr ? description : "";
            found.push_back({name, text.substr(0, text.find('\n'))});
        }
        free(name);         // NOLINT: ALSA hands these out from malloc
        free(description);  // NOLINT
        free(ioid);         // NOLINT
    }
    snd_device_name_free_hint(hints);
    return found;
}

// What a user chooses among: the default first, the sound server's devices of the
// direction (reached as "pulse:NAME"), then the cards'; ALSA's plugins open when named, but
// are not offered. `serverDefault` describes the default when a server answers. Empty when
// there is nothing but the default, which then reaches nothing.
inline std::vector<SoundDevice> deviceList(ServerDirection server, const std::string& direction,
                                           const std::string& serverDefault) {
    std::vector<SoundDevice> found{{kDefaultDevice, ""}};
    if (const std::optional<ServerDevices> answer = soundServerDevices(server)) {
        found.front().description = serverDefault;
        for (const ServerDevice& device : answer->devices) {
            if (device.name == answer->defaultDevice) {
                found.front().description += ": " + device.description;
            }
            found.push_back({"pulse:" + argumentText(device.name), device.description});
        }
    }
    const std::vector<SoundDevice> cards = cardDevices(direction);
    if (found.size() == 1 && !cards.empty()) {
        found.front().description = "ALSA's default device";
    }
    found.insert(found.end(), cards.begin(), cards.end());
    if (found.size() == 1) {
        found.clear();
    }
    return found;
}

}  // namespace audio::alsa
