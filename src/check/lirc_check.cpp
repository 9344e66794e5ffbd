// SPDX-License-Identifier: MIT
// tarvik-check --lirc: the receiver as sysfs and its driver describe it, a recording of a
// key press through the one reading, and the check room's verdict.
#include "check/lirc_check.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/rc_sysfs.h"
#include "check/line_check.h"
#include "check/report.h"
#include "portlines/levels.h"
#include "reading/reading.h"

namespace check {

namespace {

// The rest put before the first pulse: longer than the pause that parts two frames.
constexpr std::int64_t kLeadInNs = std::int64_t{2} * kFrameGapUs * 1'000;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void writeReceiver(std::ostream& out, const capture::RcReceiver& receiver) {
    writeLine(out, "Receiver", capture::receiverText(receiver));
    if (!receiver.deviceName.empty() || !receiver.keymap.empty()) {
        writeLine(out, "Hardware",
                  (receiver.deviceName.empty() ? std::string("unnamed") : receiver.deviceName) +
                      (receiver.keymap.empty() ? "" : ", key map " + receiver.keymap));
    }
    writeLine(
        out, "Protocols",
        receiver.protocols.empty()
            ? std::string("none listed")
            : joined(receiver.protocols) + " (on: " +
                  (receiver.enabled.empty() ? std::string("none") : joined(receiver.enabled)) +
                  ")");
}

void writeSetup(std::ostream& out, const capture::LircSetup& setup) {
    writeLine(out, "Features", featuresText(setup.features));
    writeLine(out, "Resolution",
              setup.resolutionUs != 0 ? std::to_string(setup.resolutionUs) + " µs"
                                      : std::string("not given by the driver (its words count "
                                                    "microseconds)"));
    std::string timeout = setup.timeoutUs != 0 ? std::to_string(setup.timeoutUs) + " µs"
                                               : std::string("not given by the driver");
    timeout += setup.timeoutSettable ? ", settable" : ", fixed by the driver";
    timeout += setup.timeoutReports ? "; a timeout word closes each message at once"
                                    : "; no timeout words: a press closes with the next signal";
    writeLine(out, "Timeout", timeout);
}

}  // namespace

std::string featuresText(std::uint32_t features) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", features);
    std::vector<std::string> can;
    if ((features & capture::kLircCanRecMode2) != 0) {
        can.emplace_back("receives pulses and spaces");
    }
    if ((features & capture::kLircCanRecScancode) != 0) {
        can.emplace_back("gives the kernel decoders' scancodes");
    }
    if ((features & capture::kLircCanSendMask) != 0) {
        can.emplace_back("sends");
    }
    if ((features & capture::kLircCanMeasureCarrier) != 0) {
        can.emplace_back("measures the carrier");
    }
    return std::string(hex) + (can.empty() ? "" : ": " + joined(can));
}

int runLircCheck(const Options& options, const reading::LircOpener& open,
                 const std::filesystem::path& sysfsRoot, std::ostream& out) {
    std::unique_ptr<reading::LircSource> source;
    std::string path;
    try {
        path = reading::lircDevicePath(options.lircDevice.value_or(""), sysfsRoot);
        reading::LircRequest request;
        request.device = path;
        request.maxSeconds = options.seconds;
        source = std::make_unique<reading::LircSource>(open(path), request);
    } catch (const std::exception& error) {
        // The reason names the device, and what to do about it.
        writeLine(out, "Device", error.what());
        return kExitBadArgument;
    }
    writeLine(out, "Device", path);
    if (const std::optional<capture::RcReceiver> receiver =
            capture::receiverOfLircDevice(path, sysfsRoot)) {
        writeReceiver(out, *receiver);
    } else {
        writeLine(out, "Receiver",
                  "not among those " + (sysfsRoot / "class" / "rc").string() + " lists");
    }
    writeSetup(out, source->setup());
    out << "Press a key on the remote control now: recording for " << options.seconds << " s ..."
        << std::endl;
    Recording recording = recordLive(*source);
    // The level in progress when the time was over is no duration of the signal.
    if (!recording.levels.empty()) {
        recording.levels.pop_back();
    }
    // The kernel's first word is the first pulse: the line rested before it, as a port's
    // recording shows, and the first frame begins after that pause.
    if (!recording.levels.empty() && recording.levels.front().level == portlines::kBurstLevel) {
        recording.levels.insert(
            recording.levels.begin(),
            capture::Level{portlines::kIdleLevel, recording.levels.front().startNs - kLeadInNs,
                           kLeadInNs});
    }
    const LineAnalysis line = analyseAndWrite(out, recording);
    if (recording.dropped > 0) {
        writeLine(out, "Lost",
                  reading::counted(recording.dropped, "overflow", "overflows") +
                      " of the receiver: its driver lost samples there");
    }
    if (!recording.failure.empty()) {
        out << "Verdict: the recording broke off: " << recording.failure << '\n';
        return kExitBadArgument;
    }
    // The kernel hands over durations: there is no read to time, and the line rests idle.
    const std::vector<Reason> reasons = judge(true, ReadCost{}, line);
    if (reasons.empty()) {
        out << "Verdict: Fit for RC-5: the kernel hands over the receiver's pulses and spaces, "
               "and the key press came through as an RC-5 frame that the decoder reads.\n";
        return kExitFit;
    }
    out << "Verdict: " << verdictSentence(reasons, ReadCost{}, line) << '\n';
    return kExitNotFit;
}

}  // namespace check
