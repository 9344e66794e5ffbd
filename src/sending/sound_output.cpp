// SPDX-License-Identifier: MIT
#include "sending/sound_output.h"

#include <algorithm>
#include <vector>

#include "sending/drive_signal.h"

namespace sending {
namespace {

constexpr int kChannels = 2;
// A stop is looked at after each block; a device with no period of its own gets this one.
constexpr std::size_t kFallbackBlockFrames = 480;

std::string ratesText(const std::vector<int>& rates) {
    std::string text;
    for (const int rate : rates) {
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    }
    return text.empty() ? std::string("none of the usual rates") : text + " Hz";
}

}  // namespace

SoundSendResult sendThroughSound(audio::SoundOutput& output, const std::string& device,
                                 const Signal& signal, const std::atomic<bool>& stop) {
    const std::string name = device.empty() ? std::string("default") : device;
    const std::vector<int> offered = output.offeredRates(device, kChannels);
    const int rate = chooseRate(offered, signal.carrierHz);
    if (rate == 0) {
        throw audio::PlaybackError(
            "the sound device \"" + name + "\" cannot carry " + std::to_string(signal.carrierHz) +
            " Hz: a transmitter needs " + std::to_string(kLowestRate) +
            " Hz or more, above the carrier, and it offers " + ratesText(offered));
    }
    DriveSignal drive(signal, rate);
    std::unique_ptr<audio::Playback> playback = output.open({device, rate, kChannels});
    const std::size_t period = playback->periodFrames();
    std::vector<float> block(2 * (period > 0 ? period : kFallbackBlockFrames));
    SoundSendResult result{rate, 0, false};
    while (true) {
        if (stop.load()) {
            playback->drop();
            result.stopped = true;
            return result;
        }
        const std::size_t frames = drive.read(block);
        if (frames == 0) {
            break;
        }
        playback->write(std::span<const float>(block).first(2 * frames));
        result.framesPlayed += frames;
    }
    playback->drain();
    return result;
}

}  // namespace sending
