// SPDX-License-Identifier: MIT
// tarvik-check --audio: the sound recorded through the edge finder, its level judged, its
// levels analysed as the port's check analyses a recording, and the verdict.
#include "check/sound_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "audio/sample_levels.h"
#include "audio/signal_check.h"
#include "check/check_program.h"
#include "check/line_check.h"
#include "rc5/decoder.h"
#include "trace/trace_text.h"

namespace check {

namespace {

constexpr std::int32_t kMaxSoundSeconds = 3'600;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr double kUsPerSecond = 1e6;
constexpr std::size_t kBlockLevels = 256;
constexpr const char* kIndent = "              ";

struct SoundOptions {
    std::string device;
    std::int32_t seconds = kDefaultSeconds;
    audio::EdgeOptions edges;
};

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void writeLine(std::ostream& out, const std::string& label, const std::string& text) {
    std::string padded = label + ":";
    padded.resize(std::string(kIndent).size(), ' ');
    out << padded << text << '\n';
}

std::optional<SoundOptions> parse(const std::vector<std::string>& arguments, std::string& error) {
    SoundOptions options;
    std::size_t i = 0;
    if (arguments[0].rfind("--audio=", 0) == 0) {
        options.device = arguments[0].substr(std::string("--audio=").size());
    } else if (arguments.size() > 1 && !arguments[1].empty() && arguments[1].front() != '-') {
        options.device = arguments[++i];
    }
    for (++i; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--seconds" && hasValue) {
            const std::string& value = arguments[++i];
            const bool digits = !value.empty() && value.size() <= 4 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            options.seconds = digits ? std::stoi(value) : 0;
            if (options.seconds < 1 || options.seconds > kMaxSoundSeconds) {
                error =
                    "--seconds takes a whole number from 1 to " + std::to_string(kMaxSoundSeconds);
                return std::nullopt;
            }
        } else if (argument == "--channel" && hasValue) {
            const std::string& value = arguments[++i];
            if (value == "left" || value == "1") {
                options.edges.channel = 0;
            } else if (value == "right" || value == "2") {
                options.edges.channel = 1;
            } else {
                error = "--channel takes left, right, 1 or 2";
                return std::nullopt;
            }
        } else {
            error = "unknown option for --audio: " + argument;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

bool soundAsked(const std::vector<std::string>& arguments) {
    return !arguments.empty() &&
           (arguments[0] == "--audio" || arguments[0].rfind("--audio=", 0) == 0);
}

std::string soundUsageText() {
    return "\n"
           "       tarvik-check --audio [DEVICE] [--seconds N] [--channel left|right]\n"
           "Checks a receiver on a sound card's input instead (DEVICE as tarvik-decode\n"
           "--list-audio shows it; by default the system's default capture device): the\n"
           "sample rate and the resolution it gives, the signal's level (too weak, fine,\n"
           "clipped), its polarity and noise, and whether the key press came through as an\n"
           "RC-5 frame that the decoder reads.\n";
}

int runSoundCheck(const std::vector<std::string>& arguments, audio::SoundInput& input,
                  std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<SoundOptions> options = parse(arguments, error);
    if (!options) {
        err << "tarvik-check: " << error << "\nTry 'tarvik-check --help'.\n";
        return kExitBadArgument;
    }
    audio::SoundRequest request;
    request.device = options->device;
    request.maxSeconds = options->seconds;
    const std::string shown = options->device.empty() ? "default" : options->device;
    std::unique_ptr<audio::SampleLevels> levels;
    try {
        levels = audio::liveLevels(input.open(request), options->edges);
    } catch (const std::exception& e) {
        out << "Device:       " << e.what() << '\n';
        return kExitBadArgument;
    }
    const audio::SampleFormat format = levels->source().format();
    writeLine(out, "Device", "\"" + shown + "\" through " + input.systemName());
    writeLine(out, "Sound",
              std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
                  (format.channels == 1 ? " channel, " : " channels, ") +
                  std::string(audio::encodingName(format.encoding)) + ": a sample every " +
                  fixed(kUsPerSecond / format.rate, 1) +
                  " µs, edges placed between samples to a fraction of that");
    out << "Press a key on the remote control now (recording " << options->seconds << " s) ...\n";
    out.flush();

    std::vector<capture::Level> found;
    std::string failure;
    try {
        while (levels->read(found, kBlockLevels)) {
        }
    } catch (const capture::ReadError& e) {
        failure = e.what();
    }
    std::vector<trace::TraceLine> recording;
    for (const capture::Level& level : found) {
        const std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
        recording.push_back(
            {level.level, static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX))});
    }
    LineAnalysis line = analyseLine(recording);
    line.otherProtocol = otherProtocolOf(found);
    const audio::SignalReport report = levels->report();
    const audio::SignalLevel signal = audio::judgeLevel(report);
    writeLine(out, "Signal", audio::describeSignal(report, format));
    writeLine(out, "Recorded",
              std::to_string(line.levelCount) + " levels in " + std::to_string(line.frameCount) +
                  (line.frameCount == 1 ? " frame" : " frames") + "; " +
                  std::to_string(line.nearCount) + " of them within " +
                  std::to_string(kNearToleranceUs) + " µs of 889 or 1778 µs");
    if (line.firstFrame.empty()) {
        writeLine(out, "First frame", "none that begins after a pause");
    } else {
        writeLine(
            out, "First frame",
            rc5::resultLine(line.frame) + (line.decoded ? "" : " (error marks: not decoded)"));
        out << kIndent << line.picture << '\n' << kIndent << line.bits << '\n';
    }
    if (!failure.empty()) {
        out << "Verdict: the recording broke off: " << failure << '\n';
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
