// SPDX-License-Identifier: MIT
// What every live sound backend keeps and does alike: the device's name and format, the
// frame limit, the counts of frames delivered and dropped, the stop flag, and the error
// that ends a capture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "audio/sound_input.h"

namespace audio {

// The frames a capture may run for: the request's frames, or its seconds at this rate; 0 for
// no limit.
std::uint64_t frameLimit(const SoundRequest& request, int rate);

class LiveSourceBase : public LiveSource {
public:
    LiveSourceBase(std::string device, const SampleFormat& format, std::size_t periodFrames,
                   std::uint64_t maxFrames);

    const SampleFormat& format() const override { return format_; }
    std::uint64_t droppedFrames() const override { return dropped_; }
    void stop() override { stopped_.store(true); }
    std::size_t periodFrames() const override { return periodFrames_; }
    const std::string& deviceName() const override { return device_; }

protected:
    // The whole frames a read into `out` may give: as many as fit, short of the frame limit.
    std::size_t framesWanted(std::span<const float> out) const;
    bool stopped() const { return stopped_.load(); }
    std::uint64_t delivered() const { return delivered_; }
    void addDelivered(std::uint64_t frames) { delivered_ += frames; }
    void addDropped(std::uint64_t frames) { dropped_ += frames; }

    // The capture ends: the device, how far it came, and the sound system's reason.
    [[noreturn]] void fail(const std::string& why) const;

private:
    std::string device_;
    SampleFormat format_;
    std::size_t periodFrames_;
    std::uint64_t maxFrames_;
    std::atomic<bool> stopped_{false};
    std::uint64_t delivered_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace audio
