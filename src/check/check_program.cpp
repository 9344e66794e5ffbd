// SPDX-License-Identifier: MIT
// tarvik-check's arguments and report: each step of the check on its own line, the key
// presses found, then the verdict.
#include "check/check_program.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/sample_levels.h"
#include "audio/signal_check.h"
#include "capture/live.h"
#include "check/line_check.h"
#include "check/report.h"
#include "options/common.h"
#include "portlines/levels.h"
#include "portlines/port_text.h"
#include "protocols/fields.h"
#include "rc5/decoder.h"
#include "reading/files.h"
#include "reading/port_source.h"
#include "reading/reading.h"

namespace check {

namespace {

constexpr std::int16_t kOn = 1;
constexpr std::int32_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kNsPerUs = 1'000;

std::string seconds(std::int64_t ns, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(ns) / 1e9);
    return text;
}

// A time to the microsecond as tarvik-decode gives it (cut, not rounded), in seconds.
std::string microseconds(std::int64_t ns) {
    const std::int64_t us = ns / kNsPerUs;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / kUsPerSecond),
                  static_cast<long long>(us % kUsPerSecond));
    return text;
}

// A press's fields as the verdict names them, each in its protocol's notation: "address 0x40,
// command 0x12".
std::string fieldsOf(const protocols::KeyPress& press, bool withToggle) {
    std::string fields;
    if (withToggle && press.toggle) {
        fields = "toggle " + std::to_string(*press.toggle) + ", ";
    }
    return fields + protocols::describeKey(press);
}

std::string summaryOf(const protocols::KeyPress& press) {
    return press.frames.empty() ? std::string() : press.frames.front().summary;
}

// The line for the seconds, through a live capture of the port on its own threads,
// real-time mode left as the check set it.
Recording record(portlines::Port& port, std::int32_t seconds) {
    capture::LiveOptions options;
    options.limits.maxNs = static_cast<std::int64_t>(seconds) * kUsPerSecond * kNsPerUs;
    options.limits.maxLevels = kMaxRecordedLevels + 1;
    options.realTime = false;
    const std::unique_ptr<reading::LiveSource> source = reading::capturePort(port, options);
    return recordLive(*source);
}

int finish(std::ostream& out, const Target& target, const std::vector<Reason>& reasons,
           const ReadCost& cost, const LineAnalysis& line) {
    target.port.REALTIME(portlines::kRealTimeOff);
    target.port.CLOSECOM();
    out << "Verdict: " << verdictSentence(reasons, cost, line) << '\n';
    return reasons.empty() ? kExitFit : kExitNotFit;
}

options::Program makeProgram() {
    options::Program p;
    p.name = "tarvik-check";
    p.synopsis = {"[--seconds N] COMn", "--demo [--seconds N]",
                  "--audio [DEVICE] [--seconds N] [--channel left|right]",
                  "--lirc [DEVICE] [--seconds N]", "--file FILE [--channel C]"};
    p.description =
        "Checks whether a serial port and the RC-5 receiver on its DCD line will do for\n"
        "Tarvik: opens COMn as the window does and powers the receiver, times DCD reads,\n"
        "reads the idle level, records the line while you press a key on the remote,\n"
        "decodes the first frame, lists the key presses and gives a verdict.\n"
        "With --audio it checks a receiver on a sound card's input instead (DEVICE as\n"
        "tarvik-decode --list-audio shows it; by default the system's default capture\n"
        "device): the sample rate and the resolution it gives, the signal's level (too\n"
        "weak, fine, clipped), its polarity and noise, and the key press. With --lirc it\n"
        "checks a receiver the kernel drives (a USB receiver, a Raspberry Pi's gpio-ir):\n"
        "its driver and protocols, whether the kernel's decoders are on, the device's\n"
        "features, resolution and timeout, and the key press. With --file it\n"
        "checks a recording of the receiver's line made elsewhere (a capture file or a\n"
        "sound file) as it checks a recording of its own.\n";
    p.options = {
        options::portOption("the port to check (the same as naming it alone)"),
        options::secondsOption("record for N seconds (default 5)"),
        options::demoOption("check the demo's virtual receiver instead of a port"),
        options::audioOption("check a receiver on a sound card's input"),
        options::lircOption(
            "check a receiver the kernel drives (DEVICE: /dev/lircN; by default the first "
            "receiver /sys/class/rc lists)"),
        {"--file", "", options::Takes::Value, "FILE",
         "check a recording: the window's trace text, a VCD file, a sigrok session or a "
         "sound file",
         nullptr, "the name of the file to check"},
        options::channelOption(
            "a sound's channel by number, or left or right; a file's line by name or number "
            "(by default the one that carries the signal)"),
        options::helpOption(),
        options::versionOption(),
    };
    p.notes =
        "On Linux COMn is the device TARVIK_COMn names, or /dev/ttyS(n-1).\n"
        "Exit status: 0 fit for RC-5, 1 not fit, 2 bad argument, a port, sound device or\n"
        "kernel IR receiver that does not open, or a file that cannot be read.\n";
    return p;
}

std::string combinationError(const Options& options, bool portNamed) {
    const int sources = (options.demo ? 1 : 0) + (portNamed ? 1 : 0) +
                        (options.audioDevice ? 1 : 0) + (options.lircDevice ? 1 : 0) +
                        (options.file.empty() ? 0 : 1);
    if (sources > 1) {
        return "check one of a port, the demo, a sound device, a kernel IR receiver or a file";
    }
    if (sources == 0) {
        return "name the port to check, for example " + portlines::portName(1);
    }
    if (!options.channel.empty() && !options.audioDevice && options.file.empty()) {
        return "--channel picks a sound's channel or a file's line";
    }
    return {};
}

}  // namespace

std::string otherProtocolOf(const std::vector<protocols::KeyPress>& presses) {
    for (const protocols::KeyPress& press : presses) {
        if (press.protocol == "RC-5") {
            continue;
        }
        if (press.protocol == "unknown") {
            return "no protocol known here (" + summaryOf(press) + ")";
        }
        return press.protocol + " (" + fieldsOf(press, false) + ")";
    }
    return "";
}

void writePresses(std::ostream& out, const std::vector<protocols::KeyPress>& presses) {
    writeLine(out, "Key presses", reading::counted(presses.size(), "key press", "key presses"));
    for (std::size_t i = 0; i < presses.size() && i < kMostPressesListed; ++i) {
        const protocols::KeyPress& press = presses[i];
        out << kIndent << seconds(press.startNs, 3) << " s  " << press.protocol << " ("
            << (press.protocol == "unknown" ? summaryOf(press) : fieldsOf(press, true)) << ")"
            << (press.valid ? (*press.valid ? ", its check holds" : ", its check fails") : "")
            << ", "
            << reading::counted(static_cast<std::uint64_t>(press.repeats), "repeat", "repeats")
            << '\n';
        for (const protocols::ErrorMark& mark : press.errors) {
            out << kIndent << "  error at " << microseconds(mark.atNs) << " s: " << mark.what
                << '\n';
        }
    }
    if (presses.size() > kMostPressesListed) {
        out << kIndent << "and " << presses.size() - kMostPressesListed << " more\n";
    }
}

const options::Program& program() {
    static const options::Program theProgram = makeProgram();
    return theProgram;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    const options::ParseResult result = options::parse(program(), arguments);
    if (!result.parsed) {
        parsed.error = result.error;
        return parsed;
    }
    const options::Parsed& given = *result.parsed;
    Options options;
    std::optional<options::PortChoice> port = options::portOf(given);
    for (const std::string& operand : given.operands()) {
        const std::optional<options::PortChoice> named = options::portChoice(operand);
        if (!named) {
            parsed.error = options::notAPort(operand);
            return parsed;
        }
        if (port) {
            parsed.error = "name one port only";
            return parsed;
        }
        port = named;
    }
    if (port) {
        options.portNumber = port->number;
        options.portText = port->text;
    }
    options.demo = given.has("--demo");
    options.seconds = options::secondsOf(given).value_or(kDefaultSeconds);
    options.audioDevice = options::audioDeviceOf(given);
    options.lircDevice = options::lircDeviceOf(given);
    options.file = given.value("--file").value_or("");
    options.channel = given.value("--channel").value_or("");
    // The demo stands behind a port: a port named beside it is the port it stands behind.
    parsed.error = combinationError(options, port.has_value() && !options.demo);
    if (parsed.error.empty() && !options.file.empty() && given.has("--seconds")) {
        parsed.error = "--seconds is for recording a port, the demo or a sound device";
    }
    if (parsed.error.empty()) {
        parsed.options = std::move(options);
    }
    return parsed;
}

int runCheck(const Options& options, const Target& target, std::ostream& out) {
    portlines::Port& port = target.port;
    const std::string text =
        options.portText.empty() ? portlines::windowPortText(options.portNumber) : options.portText;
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
    Recording recording = record(port, options.seconds);
    // The level in progress when the time was over is left out: only levels that ended with
    // a change are durations.
    if (!recording.levels.empty()) {
        recording.levels.pop_back();
    }
    const LineAnalysis line = analyseAndWrite(out, recording);
    if (recording.dropped > 0) {
        writeLine(out, "Lost",
                  reading::counted(recording.dropped, "level", "levels") +
                      ": the check fell behind the capture");
    }
    if (!recording.failure.empty()) {
        writeLine(out, "Ended", recording.failure);
    }
    return finish(out, target, judge(true, cost, line), cost, line);
}

int runFileCheck(const Options& options, std::ostream& out) {
    std::unique_ptr<capture::LevelStream> stream;
    reading::Reading reading({true, true});
    std::vector<capture::Level> decoded;
    std::vector<protocols::KeyPress> presses;
    try {
        reading::FileOptions open;
        open.channel = options.channel;
        stream = reading::openAnyFile(options.file, open);
        const capture::CaptureInfo& info = stream->info();
        writeLine(out, "File",
                  options.file + (info.lineName.empty() ? "" : ", line " + info.lineName) +
                      (info.resolutionNs > 0 ? ", a step of " +
                                                   formatUs(static_cast<double>(info.resolutionNs) /
                                                            static_cast<double>(kNsPerUs)) +
                                                   " µs"
                                             : ""));
        std::vector<capture::Level> recorded;
        bool more = true;
        while (more) {
            more = reading.readBlock(*stream, recorded);
            const std::vector<capture::Level> block = reading.takeDecoded();
            if (decoded.size() < kMaxRecordedLevels) {
                decoded.insert(decoded.end(), block.begin(), block.end());
            }
            for (protocols::KeyPress& press : reading.takePresses()) {
                presses.push_back(std::move(press));
            }
        }
    } catch (const capture::ReadError& error) {
        out << "File:         " << error.what() << '\n';
        return kExitBadArgument;
    }
    const reading::Summary& summary = reading.summary();
    std::optional<audio::SignalLevel> soundLevel;
    if (const auto* sound = dynamic_cast<const audio::SampleLevels*>(stream.get())) {
        const audio::SignalReport report = sound->report();
        writeLine(out, "Signal", audio::describeSignal(report, sound->source().format()));
        soundLevel = audio::judgeLevel(report);
    }
    if (summary.carrier.present) {
        writeLine(out, "Carrier", reading::carrierText(summary.carrier));
    }
    if (summary.turned.value_or(false)) {
        writeLine(out, "Rest", "the line rests at 0: turned the right way up");
    }
    LineAnalysis line = analyseLine(traceLinesOf(decoded));
    line.otherProtocol = otherProtocolOf(presses);
    writeAnalysis(out, line);
    writePresses(out, presses);
    // A recording has no read cost, and the reading has turned its line the right way up.
    const std::vector<Reason> reasons = judge(true, ReadCost{}, line);
    if (soundLevel == audio::SignalLevel::None) {
        out << "Verdict: Not fit for RC-5: " << audio::adviceFor(*soundLevel) << ".\n";
        return kExitNotFit;
    }
    const bool clipped = soundLevel == audio::SignalLevel::Clipped;
    if (reasons.empty() && !clipped) {
        out << "Verdict: Fit for RC-5: the recording's levels are RC-5's, and its first frame "
               "decodes.\n";
        return kExitFit;
    }
    std::string sentence = reasons.empty() ? std::string("Not fit for RC-5: ")
                                           : verdictSentence(reasons, ReadCost{}, line);
    if (clipped) {
        sentence = reasons.empty() ? sentence + audio::adviceFor(*soundLevel) + "."
                                   : sentence.substr(0, sentence.size() - 1) + "; and " +
                                         audio::adviceFor(*soundLevel) + ".";
    }
    out << "Verdict: " << sentence << '\n';
    return kExitNotFit;
}

}  // namespace check
