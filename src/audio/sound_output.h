// SPDX-License-Identifier: MIT
// Live sound output: the playback devices of the machine's sound system, the rates a device
// takes, and a playback on one of them. One backend per platform (ALSA on Linux, WASAPI on
// Windows), each in its own source file, chosen by the build; the program's main takes the
// one systemSoundOutput() gives, and tests stand a double in its place.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound_input.h"

namespace audio {

// A device that cannot be opened, takes no format that can be played, or went away while
// playing: the device's name and the sound system's reason.
class PlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rates a playback is asked about, lowest first.
inline constexpr int kPlaybackRates[] = {44'100, 48'000, 88'200, 96'000, 176'400, 192'000};

struct PlaybackRequest {
    std::string device;  // empty: the system's default playback device
    int rate = 48'000;   // played at exactly this rate, or refused
    int channels = 2;
};

// A playback running on a device, fed interleaved float samples in full-scale units.
class Playback {
public:
    virtual ~Playback() = default;
    // Queues the frames; returns once the device has taken them all (it blocks while the
    // device's buffer is full). Throws PlaybackError when the device goes away.
    virtual void write(std::span<const float> interleaved) = 0;
    // Returns once everything queued has been played.
    virtual void drain() = 0;
    // Stops at once; what is queued is not played.
    virtual void drop() = 0;
    // The frames the device takes at a time: the step in which a stop is looked at.
    virtual std::size_t periodFrames() const = 0;
    virtual const std::string& deviceName() const = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // The playback devices (throws PlaybackError when the sound system cannot be asked).
    virtual std::vector<SoundDevice> devices() = 0;
    // Those of kPlaybackRates the device plays at without resampling, at `channels`.
    // Throws PlaybackError when the device cannot be opened.
    virtual std::vector<int> offeredRates(const std::string& device, int channels) = 0;
    // Opens a playback; throws PlaybackError when the device cannot be opened or refuses the
    // rate or the channels.
    virtual std::unique_ptr<Playback> open(const PlaybackRequest& request) = 0;
    // The sound system's name: "ALSA", "WASAPI".
    virtual std::string systemName() const = 0;
};

// The platform's sound system.
std::unique_ptr<SoundOutput> systemSoundOutput();

}  // namespace audio
