// SPDX-License-Identifier: MIT
// Levels from a source of samples: the edge finder fed block by block from a sound file or a
// sound card, read as the capture library's level stream.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/edge_finder.h"
#include "audio/samples.h"
#include "audio/sound_input.h"
#include "capture/level.h"

namespace audio {

class SampleLevels final : public capture::LevelStream {
public:
    // blockFrames: how many frames one read of the source asks for (a live source answers
    // with what it has, so this bounds the delay; a file is read in blocks of it). Throws
    // std::invalid_argument as EdgeFinder does.
    // live: read() comes back after each block even with no level, so that a live reader
    // can close a key press by knownUntilNs() while the line rests.
    SampleLevels(std::unique_ptr<SampleSource> source, const EdgeOptions& options,
                 capture::CaptureInfo info, std::size_t blockFrames, bool live = false);

    // Reads the source until at least one level is ready (or it ends; or, live, for one
    // block, and then true with nothing appended while it goes on). A source that fails
    // ends the levels where it failed: those found up to then are handed out first, and then
    // the source's capture::ReadError is thrown.
    bool read(std::vector<capture::Level>& out, std::size_t max) override;
    const capture::CaptureInfo& info() const override { return info_; }

    SignalReport report() const { return finder_.report(); }
    // Up to when the levels are settled (see EdgeFinder::settledUntilNs).
    std::int64_t knownUntilNs() const { return finder_.settledUntilNs(); }
    SampleSource& source() { return *source_; }
    const SampleSource& source() const { return *source_; }

private:
    void pull();

    std::unique_ptr<SampleSource> source_;
    EdgeFinder finder_;
    capture::CaptureInfo info_;
    std::vector<float> block_;
    bool live_;
    bool ended_ = false;
    std::optional<std::string> error_;
};

// The levels of a live capture (info: source "audio", the line's name the device), read a
// device period at a time so that each level comes out as soon as its edge is confirmed.
std::unique_ptr<SampleLevels> liveLevels(std::unique_ptr<LiveSource> source,
                                         const EdgeOptions& options = {});

}  // namespace audio
