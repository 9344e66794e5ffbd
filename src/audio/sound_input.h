// SPDX-License-Identifier: MIT
// Live sound input: the capture devices of the machine's sound system, and a capture from
// one of them as a source of samples. One backend per platform (ALSA on Linux, WASAPI on
// Windows), each in its own source file, chosen by the build; the program's main takes the
// one systemSoundInput() gives, and tests can stand another in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/samples.h"

namespace audio {

struct SoundDevice {
    std::string name;         // what a request names it by ("default", "hw:1,0", an id)
    std::string description;  // what the sound system calls it, for a person
};

struct SoundRequest {
    std::string device;  // empty: the system's default capture device
    int rate = 48'000;   // the rate asked for; the device may give another in range
    int channels = 2;    // the channels asked for (a line input is stereo)
    SampleEncoding encoding = SampleEncoding::S16;  // asked for first; others if refused
    std::uint64_t maxFrames = 0;                    // the capture ends after these frames ...
    std::int32_t maxSeconds = 0;  // ... or seconds (when maxFrames is 0); 0 and 0: never
    int periodMs = 10;            // the device's period, as asked for
};

// A capture running on a device. read() waits for the device's next samples; it returns 0
// once stop() was called (from any thread) or the frame limit is reached.
class LiveSource : public SampleSource {
public:
    virtual void stop() = 0;
    // The device's period, in frames, as the device set it: the finest step in which
    // samples arrive.
    virtual std::size_t periodFrames() const = 0;
    // What the capture is from ("default", or the device's name).
    virtual const std::string& deviceName() const = 0;
};

class SoundInput {
public:
    virtual ~SoundInput() = default;
    // The capture devices (throws capture::ReadError when the sound system cannot be asked).
    virtual std::vector<SoundDevice> devices() = 0;
    // Opens a capture; throws capture::ReadError when the device cannot be opened or takes
    // no format that can be read, with the device's name and the sound system's reason.
    virtual std::unique_ptr<LiveSource> open(const SoundRequest& request) = 0;
    // The sound system's name: "ALSA", "WASAPI".
    virtual std::string systemName() const = 0;
};

// The platform's sound system.
std::unique_ptr<SoundInput> systemSoundInput();

}  // namespace audio
