// SPDX-License-Identifier: MIT
// tarvik-check --audio: the sound recorded through the edge finder, its level judged, its
// levels analysed as the port's check analyses a recording, and the verdict.
#include "check/sound_check.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "audio/signal_check.h"
#include "check/line_check.h"
#include "check/report.h"
#include "reading/files.h"
#include "reading/reading.h"
#include "reading/sound_source.h"

namespace check {

namespace {

constexpr double kUsPerSecond = 1e6;

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int runSoundCheck(const Options& options, audio::SoundInput& input, std::ostream& out) {
    const std::string device = options.audioDevice.value_or("");
    const std::string shown = device.empty() ? "default" : device;
    std::unique_ptr<reading::SoundSource> source;
    try {
        reading::SoundSetup setup;
        setup.device = device;
        setup.maxSeconds = options.seconds;
        setup.edges.channel = reading::soundChannel(options.channel);
        source = std::make_unique<reading::SoundSource>(input, setup);
    } catch (const std::exception& e) {
        out << "Device:       " << e.what() << '\n';
        return kExitBadArgument;
    }
    const audio::SampleFormat format = source->format();
    writeLine(out, "Device", "\"" + shown + "\" through " + input.systemName());
    writeLine(out, "Sound",
              std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
                  (format.channels == 1 ? " channel, " : " channels, ") +
                  std::string(audio::encodingName(format.encoding)) + ": a sample every " +
                  fixed(kUsPerSecond / format.rate, 1) +
                  " µs, edges placed between samples to a fraction of that");
    out << "Press a key on the remote control now (recording " << options.seconds << " s) ...\n";
    out.flush();

    const Recording recording = recordLive(*source);
    LineAnalysis line = analyseLine(traceLinesOf(recording.levels));
    line.otherProtocol = otherProtocolOf(recording.presses);
    const audio::SignalReport report = source->report();
    const audio::SignalLevel signal = audio::judgeLevel(report);
    writeLine(out, "Signal", audio::describeSignal(report, format));
    writeLine(out, "Recorded",
              reading::counted(static_cast<std::uint64_t>(line.levelCount), "level", "levels") +
                  " in " +
                  reading::counted(static_cast<std::uint64_t>(line.frameCount), "frame", "frames") +
                  "; " + std::to_string(line.nearCount) + " of them within " +
                  std::to_string(kNearToleranceUs) + " µs of " + std::to_string(kShortLevelUs) +
                  " or " + std::to_string(kLongLevelUs) + " µs");
    writeFirstFrame(out, line);
    writePresses(out, recording.presses);
    if (!recording.failure.empty()) {
        out << "Verdict: the recording broke off: " << recording.failure << '\n';
        return kExitBadArgument;
    }

    std::vector<std::string> reasons;
    if (signal == audio::SignalLevel::None || line.levelCount < kMinSignalLevels) {
        reasons.push_back(audio::adviceFor(audio::SignalLevel::None));
    } else {
        if (signal == audio::SignalLevel::Clipped) {
            reasons.push_back(audio::adviceFor(signal));
        }
        const bool nearEnough = static_cast<double>(line.nearCount) >=
                                kMinNearShare * static_cast<double>(line.levelCount);
        if (!line.otherProtocol.empty()) {
            reasons.push_back("not RC-5: this remote speaks " + line.otherProtocol);
        } else if (!nearEnough || !line.decoded) {
            reasons.push_back("the levels are not RC-5's, or its first frame did not decode");
        }
    }
    if (reasons.empty()) {
        const std::string sampled =
            "Verdict: Fit for RC-5: a sample every " + fixed(kUsPerSecond / format.rate, 1) + " µs";
        const std::string decoded =
            "the key press came through as an RC-5 frame that the decoder reads";
        if (signal == audio::SignalLevel::Weak) {
            out << sampled << " and " << decoded << ", though " << audio::adviceFor(signal)
                << ".\n";
        } else {
            out << sampled << ", the signal's level is right, and " << decoded << ".\n";
        }
        return kExitFit;
    }
    out << "Verdict: Not fit for RC-5: ";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        out << (i == 0 ? "" : "; and ") << reasons[i];
    }
    out << ".\n";
    return kExitNotFit;
}

}  // namespace check
