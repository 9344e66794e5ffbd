// SPDX-License-Identifier: MIT
// What the edge finder saw of a sound, in words: its level (none, weak, fine, clipped), a
// line that describes it, and what to change when the level is wrong.
#pragma once

#include <string>

#include "audio/edge_finder.h"
#include "audio/samples.h"

namespace audio {

// Clipped when more edges than this share reach full scale; weak when the edges span less
// than this much of full scale on average (a few hundred steps of 16 bits: it decodes, but
// little noise or hum would spoil it).
inline constexpr double kClippedShare = 0.01;
inline constexpr double kWeakStep = 0.01;

enum class SignalLevel { None, Weak, Fine, Clipped };

SignalLevel judgeLevel(const SignalReport& report);

// "sound at 48000 Hz (20.8 us a sample), channel 2 of 2: 96 edges of 31.2 % of full scale,
// noise 41 dB below them, bursts go down, none clipped"
std::string describeSignal(const SignalReport& report, const SampleFormat& format);

// What to do about a level that is not fine; empty for a fine one.
std::string adviceFor(SignalLevel level);

}  // namespace audio
