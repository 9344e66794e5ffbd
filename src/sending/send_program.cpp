// SPDX-License-Identifier: MIT
#include "sending/send_program.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "audio/sound_file.h"
#include "capture/files.h"
#include "options/common.h"
#include "protocols/key_presses.h"
#include "reading/files.h"
#include "reading/reading.h"
#include "remotes/remote_file.h"
#include "sending/drive_signal.h"
#include "sending/sound_output.h"

namespace sending::program {
namespace {

constexpr std::size_t kLevelsPerRead = 4096;
constexpr std::size_t kSamplesPerBlock = 8192;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::uint32_t kLowestCarrierHz = 20'000;
constexpr std::uint32_t kHighestCarrierHz = 500'000;
constexpr int kMostTransmitters = 32;
constexpr int kMostDutyPercent = 99;

template <typename T>
std::optional<T> numberOf(const std::string& text) {
    T value{};
    int base = 10;
    std::string_view digits(text);
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> secondsOf(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used == text.size() ? std::optional<double>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "1,3": transmitters 1 and 3 as a mask.
std::optional<std::uint32_t> maskOf(const std::string& text) {
    std::uint32_t mask = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<int> number = numberOf<int>(text.substr(start, comma - start));
        if (!number || *number < 1 || *number > kMostTransmitters) {
            return std::nullopt;
        }
        mask |= std::uint32_t{1} << (*number - 1);
        start = comma + 1;
    }
    return mask;
}

remotes::Key keyOfRemote(const std::string& path, const std::string& name) {
    const std::string content = remotes::readFileText(path);
    const std::optional<remotes::Format> format = remotes::formatOfFile(path, content);
    if (!format) {
        throw std::runtime_error(path + ": not a remote file of a known format");
    }
    remotes::Remote remote;
    try {
        remote = remotes::readRemote(content, *format, std::filesystem::path(path).stem().string());
    } catch (const remotes::FormatError& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
    std::string names;
    for (const remotes::Key& key : remote.keys) {
        if (key.name == name) {
            return key;
        }
        names += (names.empty() ? "" : ", ") + key.name;
    }
    throw std::runtime_error(path + " has no key " + name + " (it has " +
                             (names.empty() ? std::string("none") : names) + ")");
}

remotes::Key keyOfCapture(const std::string& path, std::optional<int> press) {
    std::vector<capture::Level> levels;
    {
        std::unique_ptr<capture::LevelStream> stream = reading::openAnyFile(path);
        while (stream->read(levels, kLevelsPerRead)) {
        }
    }
    if (!press) {
        return keyOfLevels(levels);
    }
    const std::vector<protocols::KeyPress> presses = reading::keyPressesOf(levels);
    if (*press < 1 || static_cast<std::size_t>(*press) > presses.size()) {
        throw std::runtime_error(path + " holds " + std::to_string(presses.size()) +
                                 " key presses; there is no press " + std::to_string(*press));
    }
    const protocols::KeyPress& chosen = presses[static_cast<std::size_t>(*press - 1)];
    std::vector<capture::Level> inside;
    for (const capture::Level& level : levels) {
        if (level.startNs + level.lengthNs > chosen.startNs && level.startNs < chosen.endNs) {
            inside.push_back(level);
        }
    }
    return keyOfLevels(inside);
}

}  // namespace

namespace {

// Checks that a value reads as `read` does; else "NAME takes WHAT, not VALUE".
template <typename Read>
options::Check readsAs(std::string name, std::string what, Read read) {
    return [name = std::move(name), what = std::move(what), read](std::string_view value) {
        return read(std::string(value)) ? std::string()
                                        : name + " takes " + what + ", not " + std::string(value);
    };
}

options::Option numberRow(std::string name, std::string help) {
    options::Check check = readsAs(name, "a number (decimal or 0x hex)", numberOf<std::uint32_t>);
    return {std::move(name), "", options::Takes::Value, "N", std::move(help), std::move(check), ""};
}

options::Option wholeRow(std::string name, std::string valueName, std::string help) {
    options::Check check = readsAs(name, "a whole number", numberOf<int>);
    return {std::move(name),  "", options::Takes::Value, std::move(valueName), std::move(help),
            std::move(check), ""};
}

options::Program makeProgram() {
    options::Program p;
    p.name = "tarvik-send";
    p.synopsis = {"--protocol NAME --address N --command N [OPTIONS] THROUGH",
                  "[OPTIONS] REMOTE KEY THROUGH", "[OPTIONS] CAPTURE [--press N] THROUGH"};
    p.description =
        "Sends a key through a kernel IR transmitter, or saves it as a sound file that\n"
        "drives two IR LEDs from a sound card's line output, or as levels. What to send: a\n"
        "protocol row and its fields, a key of a remote file (Flipper .ir, lircd.conf,\n"
        "Pronto, IRDB CSV, Girr, Broadlink, ESPHome, Tasmota, mode2), or the levels of a\n"
        "capture file or of its Nth key press. THROUGH is one of --lirc, --audio and --save.\n";
    using options::Takes;
    p.options = {
        {"--protocol", "", Takes::Value, "NAME",
         "the protocol row to send (NEC, NECext, RC-5, RC-6, Sony12, ...)", nullptr,
         "a protocol's name"},
        numberRow("--address", "the row's address"),
        numberRow("--command", "the row's command"),
        numberRow("--extra", "the row's extra field, where it has one"),
        wholeRow("--press", "N", "the Nth key press of a capture file, from 1"),
        wholeRow("--repeats", "N", "N frames after the first (NEC: repeat codes)"),
        {"--hold", "", Takes::Value, "SECONDS", "the key held: a frame every repeat period",
         readsAs("--hold", "seconds", secondsOf), ""},
        wholeRow("--presses", "N",
                 "N presses (one by default); RC-5's and RC-6's toggle flips from each to the "
                 "next"),
        wholeRow("--toggle", "0|1", "the first press's toggle"),
        {"--carrier", "", Takes::Value, "HZ",
         "the carrier instead of the row's or the file's (38000 where none says)",
         readsAs("--carrier", "20000 to 500000 Hz",
                 [](const std::string& text) {
                     const std::optional<std::uint32_t> hz = numberOf<std::uint32_t>(text);
                     return hz && *hz >= kLowestCarrierHz && *hz <= kHighestCarrierHz;
                 }),
         ""},
        {"--duty", "", Takes::Value, "PERCENT",
         "the share of a carrier period lit (33 where none says)",
         readsAs("--duty", "a percentage from 1 to 99",
                 [](const std::string& text) {
                     const std::optional<int> percent = numberOf<int>(text);
                     return percent && *percent >= 1 && *percent <= kMostDutyPercent;
                 }),
         ""},
        {"--lirc", "", Takes::OptionalValue, "DEVICE",
         "through a kernel IR transmitter (/dev/lircN; by default the first in /sys/class/rc "
         "that can send)",
         nullptr, ""},
        {"--transmitters", "", Takes::Value, "LIST", "the device's transmitters to use, as 1,2",
         readsAs("--transmitters", "numbers from 1 to 32 parted by commas", maskOf), ""},
        options::audioOption(
            "through a sound card's line output driving two IR LEDs (by default the system's "
            "playback device; 96 kHz where it offers it)"),
        {"--save", "", Takes::Value, "FILE",
         "into FILE: .wav the sound-card drive; .vcd, .sr, .txt, .mode2 the levels", nullptr,
         "the name of the file to write"},
        wholeRow("--rate", "HZ", "the rate of a saved .wav drive (96000 by default)"),
        options::helpOption(),
        options::versionOption(),
    };
    p.notes = "Exit status: 0 sent, 1 stopped by a signal, 2 failed.\n";
    return p;
}

// A bare --lirc or --audio stands for the default device unless the next argument names a
// device: for --lirc one under /dev/, for --audio anything but a file there is to send.
std::vector<std::string> withDefaultDevices(std::vector<std::string> arguments) {
    for (std::size_t i = 0; i + 1 < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& next = arguments[i + 1];
        if ((arguments[i] == "--lirc" && !next.starts_with("/dev/")) ||
            (arguments[i] == "--audio" && std::filesystem::exists(next))) {
            arguments[i] += "=";
        }
    }
    return arguments;
}

}  // namespace

const options::Program& program() {
    static const options::Program theProgram = makeProgram();
    return theProgram;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    const options::ParseResult result = options::parse(program(), withDefaultDevices(arguments));
    const auto fail = [](const std::string& why) { return ParsedArguments{std::nullopt, why}; };
    if (!result.parsed) {
        return fail(result.error);
    }
    const options::Parsed& given = *result.parsed;
    // Each value was checked by its row.
    const auto number = [&given](std::string_view name) -> std::optional<std::uint32_t> {
        const std::optional<std::string> text = given.value(name);
        return text ? numberOf<std::uint32_t>(*text) : std::nullopt;
    };
    const auto whole = [&given](std::string_view name) -> std::optional<int> {
        const std::optional<std::string> text = given.value(name);
        return text ? numberOf<int>(*text) : std::nullopt;
    };
    Options options;
    options.inputs = given.operands();
    options.protocol = given.value("--protocol");
    options.address = number("--address").value_or(0);
    options.command = number("--command").value_or(0);
    options.extra = number("--extra");
    options.press = whole("--press");
    options.length.repeats = whole("--repeats");
    options.length.presses = whole("--presses").value_or(options.length.presses);
    options.length.toggle = whole("--toggle");
    if (const std::optional<std::string> hold = given.value("--hold")) {
        options.length.holdSeconds = secondsOf(*hold).value_or(0);
    }
    options.carrierHz = number("--carrier");
    options.dutyPercent = whole("--duty");
    options.lircDevice = given.value("--lirc");
    options.audioDevice = options::audioDeviceOf(given);
    if (const std::optional<std::string> list = given.value("--transmitters")) {
        options.transmitterMask = maskOf(*list).value_or(0);
    }
    options.save = given.value("--save").value_or("");
    options.rate = whole("--rate").value_or(options.rate);

    const bool byRow = options.protocol.has_value();
    if (byRow && !options.inputs.empty()) {
        return fail("give a protocol's fields or a file, not both");
    }
    if (!byRow && options.inputs.empty()) {
        return fail(
            "nothing to send: give --protocol with its fields, a remote file and a key, "
            "or a capture file");
    }
    if (options.inputs.size() > 2) {
        return fail("too many arguments: a remote file and one key, or one capture file");
    }
    if (options.press && options.inputs.size() != 1) {
        return fail("--press picks a key press of a capture file");
    }
    const int outputs = static_cast<int>(options.lircDevice.has_value()) +
                        static_cast<int>(options.audioDevice.has_value()) +
                        static_cast<int>(!options.save.empty());
    if (outputs == 0) {
        return fail("send through --lirc [DEVICE], --audio [DEVICE] or --save FILE");
    }
    if (outputs > 1) {
        return fail("give one of --lirc, --audio and --save");
    }
    return {options, ""};
}

Signal signalOfOptions(const Options& options) {
    remotes::Key key;
    if (options.protocol) {
        key = remotes::Key{"",
                           remotes::Code{*options.protocol, options.address, options.command,
                                         options.extra, std::nullopt},
                           {}};
    } else if (options.inputs.size() == 2) {
        key = keyOfRemote(options.inputs[0], options.inputs[1]);
    } else {
        key = keyOfCapture(options.inputs[0], options.press);
    }
    Signal signal = signalOf(key, options.length);
    if (options.carrierHz) {
        signal.carrierHz = *options.carrierHz;
    }
    if (options.dutyPercent) {
        signal.dutyPercent = *options.dutyPercent;
    }
    return signal;
}

bool saveSignal(const Signal& signal, const std::string& path, int rate,
                const std::atomic<bool>& stop) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".wav" || extension == ".WAV") {
        DriveSignal drive(signal, rate);
        audio::SoundFileWriter writer(path, drive.format());
        std::vector<float> block(kSamplesPerBlock);
        while (const std::size_t frames = drive.read(block)) {
            if (stop.load()) {
                return false;  // the writer gone without close() leaves the old file
            }
            writer.write(std::span<const float>(block).first(2 * frames));
        }
        writer.close();
        return true;
    }
    capture::CaptureInfo info{"simulated", "tarvik-send", kNsPerUs};
    capture::WriteOptions how;
    how.stop = &stop;
    std::unique_ptr<capture::CaptureWriter> writer;
    try {
        writer = capture::createCaptureFile(path, info, how);
        // A quiet lead before the first burst and after the last, as a receiver's line rests.
        const std::int64_t leadNs = std::int64_t{kLeadSilenceUs} * kNsPerUs;
        std::int64_t now = 0;
        writer->append({portlines::kIdleLevel, now, leadNs});
        now += leadNs;
        for (std::size_t i = 0; i < signal.runsUs.size(); ++i) {
            const std::int64_t lengthNs = std::int64_t{signal.runsUs[i]} * kNsPerUs;
            writer->append(
                {i % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel, now, lengthNs});
            now += lengthNs;
        }
        writer->append({portlines::kIdleLevel, now, leadNs});
        writer->commit();
    } catch (const capture::Stopped&) {
        return false;
    }
    return true;
}

int run(const Options& options, const std::atomic<bool>& stop, audio::SoundOutput& sound,
        std::ostream& out, std::ostream& err) {
    try {
        const Signal signal = signalOfOptions(options);
        if (!options.save.empty()) {
            if (!saveSignal(signal, options.save, options.rate, stop)) {
                out << "stopped: nothing saved to " << options.save << "\n";
                return kExitStopped;
            }
            out << "saved " << reading::counted(framesOf(signal).size(), "frame", "frames") << ", "
                << lengthUs(signal)
                << " us, carrier " << signal.carrierHz << " Hz, to " << options.save << "\n";
            return kExitSent;
        }
        if (options.audioDevice) {
            const SoundSendResult played =
                sendThroughSound(sound, *options.audioDevice, signal, stop);
            out << (played.stopped ? "stopped after " : "played ")
                << reading::counted(played.framesPlayed, "sample", "samples") << " at " << played.rate << " Hz, carrier " << signal.carrierHz
                << " Hz, through "
                << (options.audioDevice->empty() ? std::string("default") : *options.audioDevice)
                << "\n";
            return played.stopped ? kExitStopped : kExitSent;
        }
        std::string path = *options.lircDevice;
        if (path.empty()) {
            std::string tried;
            const std::optional<std::string> found =
                firstLircTransmitter(openLircTransmitter, tried);
            if (!found) {
                throw SendError("no kernel IR device here can send (" +
                                (tried.empty() ? std::string("/sys/class/rc lists none") : tried) +
                                "); name one with --lirc DEVICE");
            }
            path = *found;
        }
        std::unique_ptr<LircTransmitter> device = openLircTransmitter(path);
        const SendResult result = sendThroughLirc(*device, signal, {options.transmitterMask}, stop);
        out << (result.stopped ? "stopped after " : "sent ")
            << reading::counted(result.framesSent, "frame", "frames") << ", "
            << "carrier " << signal.carrierHz << " Hz, through " << path << "\n";
        return result.stopped ? kExitStopped : kExitSent;
    } catch (const std::exception& error) {
        err << "tarvik-send: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace sending::program
