// SPDX-License-Identifier: MIT
// tarvik-check --audio: whether a receiver on a sound card's input will do, on the platform's
// sound system, given as an audio::SoundInput (main picks the real one): the port's
// analysis of the levels, and the sound's rate, level, polarity and noise beside it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_input.h"

namespace check {

// Whether the arguments ask for the sound check (the first is --audio or --audio=DEVICE).
bool soundAsked(const std::vector<std::string>& arguments);

// The options of the sound check, for the help.
std::string soundUsageText();

// Records the sound for the seconds asked, and says what the rate, the signal's level, its
// polarity and noise, and the first frame show (or names the protocol of a remote that is
// not RC-5). Exit status as for a port: 0 fit, 1 not fit,
// 2 a bad argument or a device that does not open or fails.
int runSoundCheck(const std::vector<std::string>& arguments, audio::SoundInput& input,
                  std::ostream& out, std::ostream& err);

}  // namespace check
