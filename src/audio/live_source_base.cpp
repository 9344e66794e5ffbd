// SPDX-License-Identifier: MIT
// The frame limit, the counts and the ending error that the live backends share.
#include "audio/live_source_base.h"

#include <algorithm>
#include <utility>

#include "capture/level.h"

namespace audio {

std::uint64_t frameLimit(const SoundRequest& request, int rate) {
    if (request.maxFrames > 0) {
        return request.maxFrames;
    }
    return static_cast<std::uint64_t>(std::max(request.maxSeconds, 0)) *
           static_cast<std::uint64_t>(rate);
}

LiveSourceBase::LiveSourceBase(std::string device, const SampleFormat& format,
                               std::size_t periodFrames, std::uint64_t maxFrames)
    : device_(std::move(device)),
      format_(format),
      periodFrames_(periodFrames),
      maxFrames_(maxFrames) {}

std::size_t LiveSourceBase::framesWanted(std::span<const float> out) const {
    const std::size_t want = out.size() / static_cast<std::size_t>(format_.channels);
    if (maxFrames_ == 0) {
        return want;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(want, maxFrames_ - delivered_));
}

void LiveSourceBase::fail(const std::string& why) const {
    throw capture::ReadError("the sound device \"" + device_ + "\" stopped after " +
                             std::to_string(delivered_ / static_cast<std::uint64_t>(format_.rate)) +
                             " s: " + why);
}

}  // namespace audio
