// SPDX-License-Identifier: MIT
// Sending through a sound card's line output: the rate chosen from those the device offers,
// then the two-LED drive played a period at a time, so that a stop is obeyed within a period.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/sound_output.h"
#include "sending/signal.h"

namespace sending {

struct SoundSendResult {
    int rate = 0;
    std::uint64_t framesPlayed = 0;  // sample frames, the lead silences included
    bool stopped = false;            // a stop came before the end
};

// Plays the signal's drive on `device` (empty: the system's default) at the rate chooseRate
// takes from what the device offers. Throws audio::PlaybackError when the device cannot be
// opened, offers no rate that carries the signal (with the rates it offers), or goes away
// while playing (at once).
SoundSendResult sendThroughSound(audio::SoundOutput& output, const std::string& device,
                                 const Signal& signal, const std::atomic<bool>& stop);

}  // namespace sending
