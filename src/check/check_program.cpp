// SPDX-License-Identifier: MIT
// tarvik-check's arguments and report: each step of the check on its own line, then the
// verdict.
#include "check/check_program.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/live.h"
#include "check/line_check.h"
#include "portlines/levels.h"
#include "portlines/port_text.h"
#include "protocols/fields.h"
#include "protocols/key_presses.h"
#include "rc5/decoder.h"

namespace check {

namespace {

constexpr std::int16_t kOn = 1;
constexpr std::int32_t kUsPerSecond = 1'000'000;
constexpr const char* kIndent = "              ";  // under the values after the labels
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::size_t kReadBlockLevels = 4'096;

std::optional<std::int32_t> secondsOf(const std::string& text) {
    if (text.empty() || text.size() > 2) {
        return std::nullopt;
    }
    std::int32_t seconds = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return seconds;
}

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", share * 100.0);
    return text;
}

// The line for the seconds, through a live capture of the port on its own thread, real-time
// mode left as the check set it. The level in progress when the time is over is left out:
// only levels that ended with a change are durations.
struct Recording {
    std::vector<capture::Level> levels;
    std::uint64_t dropped = 0;
};

Recording record(portlines::Port& port, std::int32_t seconds) {
    capture::LiveOptions options;
    options.limits.maxNs = static_cast<std::int64_t>(seconds) * kUsPerSecond * kNsPerUs;
    options.limits.maxLevels = kMaxRecordedLevels + 1;
    options.realTime = false;
    Recording recording;
    recording.levels.reserve(kMaxRecordedLevels + 1);
    capture::LiveCapture live(port, options);
    live.start();
    while (live.read(recording.levels, kReadBlockLevels)) {
    }
    recording.dropped = live.result().dropped;
    if (!recording.levels.empty()) {
        recording.levels.pop_back();
    }
    return recording;
}

std::vector<trace::TraceLine> traceLinesOf(const std::vector<capture::Level>& levels) {
    std::vector<trace::TraceLine> lines;
    lines.reserve(levels.size());
    for (const capture::Level& level : levels) {
        const std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
        lines.push_back(trace::TraceLine{
            level.level, static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX))});
    }
    return lines;
}

void writeLine(std::ostream& out, const std::string& label, const std::string& text) {
    std::string padded = label + ":";
    padded.resize(std::string(kIndent).size(), ' ');
    out << padded << text << '\n';
}

void writeAnalysis(std::ostream& out, const LineAnalysis& line) {
    writeLine(out, "Recorded",
              std::to_string(line.levelCount) + " levels in " + std::to_string(line.frameCount) +
                  (line.frameCount == 1 ? " frame" : " frames") + " (" +
                  std::to_string(line.changes) + " level changes in all)");
    if (line.levelCount == 0) {
        return;
    }
    writeLine(out, "Durations",
              "shortest " + std::to_string(line.shortestUs) + " µs, longest " +
                  std::to_string(line.longestUs) + " µs; " + std::to_string(line.nearCount) +
                  " of " + std::to_string(line.levelCount) + " within " +
                  std::to_string(kNearToleranceUs) + " µs of " + std::to_string(kShortLevelUs) +
                  " or " + std::to_string(kLongLevelUs) + " µs");
    if (line.stepPeriodUs) {
        writeLine(out, "Steps",
                  percent(line.stepShare) + " of the levels are whole multiples of " +
                      std::to_string(*line.stepPeriodUs) + " µs: stepped");
    } else {
        writeLine(out, "Steps",
                  "none (at most " + percent(line.stepShare) + " of the levels fit any period of " +
                      std::to_string(kMinStepPeriodUs) + " µs or more)");
    }
    if (line.firstFrame.empty()) {
        writeLine(out, "First frame", "none that begins after a pause");
        return;
    }
    writeLine(out, "First frame",
              rc5::resultLine(line.frame) + (line.decoded ? "" : " (error marks: not decoded)"));
    out << kIndent << line.picture << '\n' << kIndent << line.bits << '\n';
}

int finish(std::ostream& out, const Target& target, const std::vector<Reason>& reasons,
           const ReadCost& cost, const LineAnalysis& line) {
    target.port.REALTIME(portlines::kRealTimeOff);
    target.port.CLOSECOM();
    out << "Verdict: " << verdictSentence(reasons, cost, line) << '\n';
    return reasons.empty() ? kExitFit : kExitNotFit;
}

}  // namespace

std::string otherProtocolOf(const std::vector<capture::Level>& levels) {
    for (const protocols::KeyPress& press : protocols::findKeyPresses(levels)) {
        if (press.protocol == "RC-5") {
            continue;
        }
        if (press.protocol == "unknown") {
            return "no protocol known here (" +
                   (press.frames.empty() ? std::string() : press.frames.front().summary) + ")";
        }
        return press.protocol + " (" + protocols::describeKey(press) + ")";
    }
    return "";
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    Options options;
    bool portNamed = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--seconds" || argument.rfind("--seconds=", 0) == 0) {
            std::string value;
            if (argument == "--seconds") {
                if (i + 1 == arguments.size()) {
                    parsed.error = "--seconds needs a number of seconds";
                    return parsed;
                }
                value = arguments[++i];
            } else {
                value = argument.substr(std::string("--seconds=").size());
            }
            const std::optional<std::int32_t> seconds = secondsOf(value);
            if (!seconds) {
                parsed.error = "--seconds takes a whole number from 1 to " +
                               std::to_string(kMaxSeconds) + ", not \"" + value + "\"";
                return parsed;
            }
            options.seconds = *seconds;
        } else if (!argument.empty() && argument.front() == '-') {
            parsed.error = "unknown option " + argument;
            return parsed;
        } else if (const std::optional<int> number = portlines::parsePortName(argument)) {
            if (portNamed) {
                parsed.error = "name one port only";
                return parsed;
            }
            portNamed = true;
            options.portNumber = *number;
        } else {
            parsed.error = "\"" + argument + "\" is not a port: name it COM1, COM2 ... COM" +
                           std::to_string(portlines::kHighestPortNumber);
            return parsed;
        }
    }
    if (!portNamed && !options.demo && !options.help && !options.version) {
        parsed.error = "name the port to check, for example COM1";
        return parsed;
    }
    parsed.options = options;
    return parsed;
}

std::string usageText() {
    return "Usage: tarvik-check [--seconds N] COMn\n"
           "       tarvik-check --demo [--seconds N]\n"
           "Checks whether a serial port and the RC-5 receiver on its DCD line will do for\n"
           "Tarvik: opens COMn as the window does and powers the receiver, times DCD reads,\n"
           "reads the idle level, records the line while you press a key on the remote,\n"
           "decodes the first frame and gives a verdict.\n"
           "\n"
           "  --seconds N  record for N seconds (1 to 60; default 5)\n"
           "  --demo       check the demo's virtual receiver instead of a port\n"
           "  --help       show this help\n"
           "  --version    show the version\n"
           "\n"
           "On Linux COMn is the device TARVIK_COMn names, or /dev/ttyS(n-1).\n"
           "Exit status: 0 fit for RC-5, 1 not fit, 2 bad argument or port that does not\n"
           "open.\n";
}

int runCheck(const Options& options, const Target& target, std::ostream& out) {
    portlines::Port& port = target.port;
    const std::string text = portlines::windowPortText(options.portNumber);
    const std::string com = portlines::portName(options.portNumber);
    writeLine(out, "Port text", "\"" + text + "\"");
    if (port.OPENCOM(text) == portlines::kOpenFailed) {
        out << com << " not available: " << (target.whyNotOpen ? target.whyNotOpen() : "") << '\n';
        return kExitBadArgument;
    }
    port.TXD(kOn);
    port.RTS(kOn);
    port.DTR(kOn);
    writeLine(out, "Opened", "TXD, RTS and DTR set to 1 to power the receiver");

    const ReadCost noCost;
    const LineAnalysis noLine;
    port.REALTIME(portlines::kRealTimeOn);
    const bool readable = target.modemLinesReadable && target.modemLinesReadable();
    writeLine(out, "Modem lines",
              readable ? std::string("readable")
              : target.modemStatusCall.empty()
                  ? std::string("cannot be read")
                  : "cannot be read (" + target.modemStatusCall + " fails)");
    if (!readable) {
        return finish(out, target, judge(false, noCost, noLine), noCost, noLine);
    }

    port.DELAYUS(kPowerUpUs);
    const ReadCost cost = measureReadCost(port, target.clock, kCostReads);
    writeLine(out, "DCD read",
              "median " + formatUs(cost.medianUs) + " µs, 99th percentile " + formatUs(cost.p99Us) +
                  " µs over " + std::to_string(cost.reads) + " reads (limit " +
                  formatUs(kMaxReadCostUs) + " µs)");
    writeLine(out, "Idle level",
              cost.idleLevel == portlines::kIdleLevel
                  ? std::to_string(portlines::kIdleLevel) + " (powered, no infrared)"
                  : std::to_string(portlines::kBurstLevel) + " (" +
                        std::to_string(portlines::kIdleLevel) +
                        " expected: unpowered, or wired the wrong way?)");

    out << "Press a key on the remote control now: recording for " << options.seconds << " s ..."
        << std::endl;
    const Recording recording = record(port, options.seconds);
    LineAnalysis line = analyseLine(traceLinesOf(recording.levels));
    line.otherProtocol = otherProtocolOf(recording.levels);
    writeAnalysis(out, line);
    if (recording.dropped > 0) {
        writeLine(out, "Lost",
                  std::to_string(recording.dropped) + " levels: the check fell behind the capture");
    }
    return finish(out, target, judge(true, cost, line), cost, line);
}

}  // namespace check
