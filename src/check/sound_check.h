// SPDX-License-Identifier: MIT
// tarvik-check --audio: whether a receiver on a sound card's input will do, on the platform's
// sound system, given as an audio::SoundInput (main picks the real one): the port's
// analysis of the levels, and the sound's rate, level, polarity and noise beside it.
#pragma once

#include <ostream>

#include "audio/sound_input.h"
#include "check/check_program.h"

namespace check {

// Records the sound of options.audioDevice for the seconds asked, and says what the rate,
// the signal's level, its polarity and noise, the first frame and the key presses show (or
// names the protocol of a remote that is not RC-5). Exit status as for a port: 0 fit, 1 not
// fit, 2 a device that does not open or fails.
int runSoundCheck(const Options& options, audio::SoundInput& input, std::ostream& out);

}  // namespace check
