// SPDX-License-Identifier: MIT
// Levels from a source of samples, a block at a time.
#include "audio/sample_levels.h"

#include <algorithm>
#include <utility>

namespace audio {

SampleLevels::SampleLevels(std::unique_ptr<SampleSource> source, const EdgeOptions& options,
                           capture::CaptureInfo info, std::size_t blockFrames, bool live)
    : source_(std::move(source)),
      finder_(source_->format(), options),
      info_(std::move(info)),
      block_(std::max<std::size_t>(blockFrames, 1) *
             static_cast<std::size_t>(source_->format().channels)),
      live_(live) {
    if (info_.resolutionNs == 0) {
        info_.resolutionNs = finder_.sampleDurationNs();
    }
}

void SampleLevels::pull() {
    std::size_t frames = 0;
    try {
        frames = source_->read(block_);
    } catch (const capture::ReadError& error) {
        error_ = error.what();
    }
    if (frames == 0 || error_) {
        finder_.finish();
        ended_ = true;
        return;
    }
    finder_.push(std::span<const float>(block_).first(
        frames * static_cast<std::size_t>(source_->format().channels)));
}

bool SampleLevels::read(std::vector<capture::Level>& out, std::size_t max) {
    while (finder_.ready() == 0 && !ended_) {
        pull();
        if (live_) {
            break;
        }
    }
    if (finder_.ready() == 0 && error_) {
        const std::string message = *error_;
        error_.reset();
        throw capture::ReadError(message);
    }
    return finder_.take(out, max) > 0 || finder_.ready() > 0 || !ended_;
}

std::unique_ptr<SampleLevels> liveLevels(std::unique_ptr<LiveSource> source,
                                         const EdgeOptions& options) {
    capture::CaptureInfo info;
    info.source = "audio";
    info.lineName = source->deviceName();
    const std::size_t period = std::max<std::size_t>(source->periodFrames(), 1);
    return std::make_unique<SampleLevels>(std::move(source), options, std::move(info), period,
                                          true);
}

}  // namespace audio
