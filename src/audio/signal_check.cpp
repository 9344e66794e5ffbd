// SPDX-License-Identifier: MIT
// A sound's level judged and put in words.
#include "audio/signal_check.h"

#include <cmath>
#include <cstdio>

namespace audio {

namespace {

constexpr double kPercent = 100.0;
constexpr double kUsPerSecond = 1e6;
constexpr double kDecibelsPerDecade = 20.0;  // of an amplitude

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

SignalLevel judgeLevel(const SignalReport& report) {
    if (report.edges == 0) {
        return SignalLevel::None;
    }
    if (report.clippedShare > kClippedShare) {
        return SignalLevel::Clipped;
    }
    return report.stepFullScale < kWeakStep ? SignalLevel::Weak : SignalLevel::Fine;
}

std::string describeSignal(const SignalReport& report, const SampleFormat& format) {
    std::string text = "sound at " + std::to_string(format.rate) + " Hz (" +
                       fixed(kUsPerSecond / format.rate, 1) + " us a sample), channel " +
                       std::to_string(report.channel + 1) + " of " +
                       std::to_string(format.channels);
    if (report.edges == 0) {
        return text + ": no edges found";
    }
    text += ": " + std::to_string(report.edges) + " edges of " +
            fixed(report.stepFullScale * kPercent, 1) + " % of full scale, noise ";
    text +=
        report.noiseFullScale > 0.0 && report.stepFullScale > 0.0
            ? fixed(kDecibelsPerDecade * std::log10(report.stepFullScale / report.noiseFullScale),
                    0) +
                  " dB below them"
            : std::string("below the last bit");
    text += std::string(", bursts go ") + (report.polarity == Polarity::BurstUp ? "up" : "down");
    text += report.clippedShare > 0.0
                ? ", " + fixed(report.clippedShare * kPercent, 1) + " % of them clipped"
                : std::string(", none clipped");
    return text;
}

std::string adviceFor(SignalLevel level) {
    switch (level) {
        case SignalLevel::None:
            return "no edges found; is the receiver wired to this input and channel, and the "
                   "input unmuted?";
        case SignalLevel::Clipped:
            return "the input is clipped: turn its gain down (or the divider's output) until "
                   "no sample reaches full scale";
        case SignalLevel::Weak:
            return "the signal is weak: turn the input's gain up, or use the line input rather "
                   "than the microphone's";
        case SignalLevel::Fine:
            break;
    }
    return {};
}

}  // namespace audio
