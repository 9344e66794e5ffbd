// SPDX-License-Identifier: MIT
// The drive of a sound-card transmitter: two IR LEDs anti-parallel, through a resistor,
// between the left and right line outputs. During a burst each channel carries a sine at half
// the carrier, the right one inverted, so that the voltage between them swings both ways and
// the two LEDs light in turn, at the full carrier; between bursts both are silent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/samples.h"
#include "sending/signal.h"

namespace sending {

// The rates a transmitter is played at: 96 kHz where the device offers it, 48 kHz at least.
inline constexpr int kPreferredRate = 96'000;
inline constexpr int kLowestRate = 48'000;
// Each channel's peak in full-scale units: a line output's ~0.9 V at full volume, so that the
// 1.8 V between the channels is well above an IR LED's forward voltage (about 1.2 V).
inline constexpr double kDriveAmplitude = 0.9;
// Silence before the first burst and after the last, so that a device's start and end do not
// cut into the signal.
inline constexpr std::uint32_t kLeadSilenceUs = 50'000;

// The rate to play at among those a device offers: kPreferredRate, else the highest from
// kLowestRate up; 0 when none is. A carrier needs a rate above it (the sine at half of it
// must stay below half the rate).
int chooseRate(std::span<const int> offered, std::uint32_t carrierHz);

// The drive as stereo 32-bit float samples, made a block at a time.
class DriveSignal final : public audio::SampleSource {
public:
    // Throws std::invalid_argument when the rate is below kLowestRate or cannot carry the
    // signal's carrier.
    DriveSignal(const Signal& signal, int rate, double amplitude = kDriveAmplitude);

    const audio::SampleFormat& format() const override { return format_; }
    std::size_t read(std::span<float> out) override;

    // Frames in all, the lead silences included.
    std::uint64_t totalFrames() const { return totalFrames_; }

private:
    struct Burst {
        std::uint64_t firstFrame;  // the first sample at or after the burst's start
        std::uint64_t endFrame;    // the first sample at or after its end
        double startSeconds;
    };

    audio::SampleFormat format_;
    double amplitude_;
    double halfCarrierHz_;
    std::vector<Burst> bursts_;
    std::size_t nextBurst_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t totalFrames_ = 0;
};

}  // namespace sending
