// SPDX-License-Identifier: MIT
// tarvik-check --audio: whether a receiver on a sound card's input will do, on the platform's
// sound system. (It stands beside the port's check of src/check/ and uses its analysis of
// the levels.)
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_input.h"

namespace check_audio {

// Whether the arguments ask for the sound check (the first is --audio or --audio=DEVICE).
bool asked(const std::vector<std::string>& arguments);

// The options of the sound check, for the help.
std::string usageText();

// Records the sound for the seconds asked, and says what the rate, the signal's level, its
// polarity and noise, and the first frame show. Exit status as for a port: 0 fit, 1 not fit,
// 2 a bad argument or a device that does not open or fails.
int run(const std::vector<std::string>& arguments, audio::SoundInput& input, std::ostream& out,
        std::ostream& err);

}  // namespace check_audio
