// SPDX-License-Identifier: MIT
// A sound card's input as a live source: the device opened through the sound system, its
// samples turned into levels by the edge finder on a thread of its own, the raw sound kept
// in a WAV file when asked, and what the edge finder saw of the signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/edge_finder.h"
#include "audio/samples.h"
#include "audio/sound_input.h"
#include "reading/live_source.h"

namespace reading {

struct SoundSetup {
    std::string device;           // empty or "default": the system's default capture device
    std::int32_t maxSeconds = 0;  // the capture ends after this long; 0: when stopped
    audio::EdgeOptions edges;     // channel and polarity, found by themselves by default
    std::string saveAudio;        // also write the raw samples to this WAV file; empty: none
};

class SoundSource final : public LiveSource {
public:
    // Opens the device; throws capture::ReadError naming the device and the sound system's
    // reason when it does not open (or the WAV file cannot be made).
    SoundSource(audio::SoundInput& input, const SoundSetup& setup);
    ~SoundSource() override;  // ends the capture and closes the device (and the WAV file)
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    void take(LiveBlock& block, std::chrono::milliseconds wait) override;
    void stop() override;
    const capture::CaptureInfo& info() const override { return capture_->info(); }
    // Each dropped frame is a gap in the line.
    std::string droppedUnit() const override { return "frames"; }

    // The format the device gave, and its name.
    const audio::SampleFormat& format() const { return format_; }
    const std::string& deviceName() const { return deviceName_; }
    // What the edge finder has seen of the signal so far (from any thread).
    audio::SignalReport report() const;
    // Why the raw sound of SoundSetup::saveAudio could not be kept (the capture then failed
    // with that reason); empty while it is being kept.
    std::string saveFailure() const;

private:
    class Capture;

    audio::SampleFormat format_;
    std::string deviceName_;
    Capture* producer_ = nullptr;  // owned by capture_
    std::unique_ptr<LiveSource> capture_;
};

}  // namespace reading
