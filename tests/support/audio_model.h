// SPDX-License-Identifier: MIT
// A model of a receiver on a sound card's input, for tests and benchmarks: the receiver's
// levels (with their true edge moments) through a coupling capacitor, the input's gain,
// noise, hum, DC offset and clipping, band-limited and sampled as a card does, and encoded in
// a sample format; and the RC-5 frames that the window's decoder reads from levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/samples.h"
#include "capture/level.h"
#include "portlines/timeline.h"
#include "rc5/protocol.h"

namespace tarvik_test {

struct InputModel {
    int rate = 48'000;
    double couplingMs = 2.0;  // the coupling capacitor's time constant; 0: DC coupled
    double swing = 0.5;       // the receiver's swing at the input, in full-scale units
    bool burstUp = false;     // a burst moves the signal up (an inverting input)
    double noiseDb = -200.0;  // white noise's rms against the swing, in dB
    double humSwing = 0.0;    // 50 Hz hum's peak, in full-scale units
    double humHz = 50.0;
    double offset = 0.0;  // DC offset, in full-scale units
    // The card's anti-alias filter: a symmetric step of this rms width, in sample periods
    // (0.39: from 10 % to 90 % in one sample period).
    double bandwidthSamples = 0.39;
    // Ringing after every edge: a damped sine of this share of the step.
    double ringShare = 0.0;
    double ringHz = 15'000.0;
    double ringDecayUs = 60.0;
    std::uint32_t seed = 1;
};

// The line's samples in full-scale units, clipped to [-1, 1], for lengthUs (at least the
// timeline's length). The line rests at its idle level before the timeline.
std::vector<float> sampleLine(const portlines::Timeline& line, const InputModel& model,
                              double lengthUs);

// Channels of equal length interleaved, quantised and encoded as the format's samples.
std::vector<std::byte> encodeSamples(std::span<const std::vector<float>> channels,
                                     audio::SampleEncoding encoding);

// The moments of the timeline's edges, in nanoseconds.
std::vector<std::int64_t> edgeMoments(const portlines::Timeline& line);

// Each found edge (the start of every level but the first) against the nearest true edge:
// found minus true, in nanoseconds; edges farther than maxNs from any true one are left out
// and counted in `unmatched`.
struct EdgeErrors {
    std::vector<double> errorsNs;
    std::size_t unmatched = 0;
};
EdgeErrors compareEdges(std::span<const capture::Level> found, std::span<const std::int64_t> truth,
                        std::int64_t maxNs);

// The RC-5 frames in levels: each group of levels between idle stretches of 40 ms or more,
// replayed through the window's decoder on the simulated line.
std::vector<rc5::Frame> decodeFrames(std::span<const capture::Level> levels);

// Frames one after another, each preceded by gapUs of idle line.
portlines::Timeline frameTrain(std::span<const rc5::Frame> frames, double halfBitUs,
                               double wideningUs, double gapUs);

double percentile(std::vector<double> values, double share);

}  // namespace tarvik_test
