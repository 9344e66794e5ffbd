// SPDX-License-Identifier: MIT
#include "sending/send_program.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "audio/sound_file.h"
#include "capture/files.h"
#include "protocols/key_presses.h"
#include "remotes/remote_file.h"
#include "sending/drive_signal.h"
#include "sending/sound_output.h"
#include "tarvik/version.h"

namespace sending::program {
namespace {

constexpr std::size_t kLevelsPerRead = 4096;
constexpr std::size_t kSamplesPerBlock = 8192;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::uint32_t kLowestCarrierHz = 20'000;
constexpr std::uint32_t kHighestCarrierHz = 500'000;
constexpr int kMostTransmitters = 32;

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
        std::unique_ptr<capture::LevelStream> stream = audio::looksLikeSoundFile({}, path)
                                                           ? audio::openSoundFile(path)
                                                           : capture::openCaptureFile(path);
        while (stream->read(levels, kLevelsPerRead)) {
        }
    }
    if (!press) {
        return keyOfLevels(levels);
    }
    const std::vector<protocols::KeyPress> presses = protocols::findKeyPresses(levels);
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

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    const auto fail = [](const std::string& why) { return ParsedArguments{std::nullopt, why}; };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const auto value = [&]() -> const std::string& { return arguments[++i]; };
        const auto needsValue = {"--protocol", "--address", "--command", "--extra",
                                 "--press",    "--repeats", "--hold",    "--presses",
                                 "--toggle",   "--carrier", "--duty",    "--transmitters",
                                 "--save",     "--rate"};
        bool takesValue = false;
        for (const char* name : needsValue) {
            takesValue = takesValue || argument == name;
        }
        if (takesValue && !hasValue) {
            return fail(argument + " needs a value");
        }
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--protocol") {
            options.protocol = value();
        } else if (argument == "--address" || argument == "--command" || argument == "--extra") {
            const std::optional<std::uint32_t> number = numberOf<std::uint32_t>(value());
            if (!number) {
                return fail(argument + " takes a number (decimal or 0x hex), not " + arguments[i]);
            }
            (argument == "--address"   ? options.address
             : argument == "--command" ? options.command
                                       : options.extra.emplace()) = *number;
        } else if (argument == "--press" || argument == "--repeats" || argument == "--presses" ||
                   argument == "--toggle" || argument == "--duty" || argument == "--rate") {
            const std::optional<int> number = numberOf<int>(value());
            if (!number) {
                return fail(argument + " takes a whole number, not " + arguments[i]);
            }
            if (argument == "--press") {
                options.press = *number;
            } else if (argument == "--repeats") {
                options.length.repeats = *number;
            } else if (argument == "--presses") {
                options.length.presses = *number;
            } else if (argument == "--toggle") {
                options.length.toggle = *number;
            } else if (argument == "--duty") {
                if (*number < 1 || *number > 99) {
                    return fail("--duty takes a percentage from 1 to 99, not " + arguments[i]);
                }
                options.dutyPercent = *number;
            } else {
                options.rate = *number;
            }
        } else if (argument == "--hold") {
            const std::optional<double> seconds = secondsOf(value());
            if (!seconds) {
                return fail("--hold takes seconds, not " + arguments[i]);
            }
            options.length.holdSeconds = *seconds;
        } else if (argument == "--carrier") {
            const std::optional<std::uint32_t> hz = numberOf<std::uint32_t>(value());
            if (!hz || *hz < kLowestCarrierHz || *hz > kHighestCarrierHz) {
                return fail("--carrier takes 20000 to 500000 Hz, not " + arguments[i]);
            }
            options.carrierHz = *hz;
        } else if (argument == "--transmitters") {
            const std::optional<std::uint32_t> mask = maskOf(value());
            if (!mask) {
                return fail("--transmitters takes numbers from 1 to 32 parted by commas, not " +
                            arguments[i]);
            }
            options.transmitterMask = *mask;
        } else if (argument == "--save") {
            options.save = value();
        } else if (argument == "--lirc") {
            const bool deviceNamed = hasValue && arguments[i + 1].starts_with("/dev/");
            options.lircDevice = deviceNamed ? value() : std::string();
        } else if (argument.starts_with("--audio=")) {
            options.audioDevice = argument.substr(std::string_view("--audio=").size());
        } else if (argument == "--audio") {
            // The next argument names the device unless it is an option or a file to send.
            const bool deviceNamed = hasValue && !arguments[i + 1].starts_with("-") &&
                                     !std::filesystem::exists(arguments[i + 1]);
            options.audioDevice = deviceNamed ? value() : std::string();
        } else if (argument.starts_with("-") && argument != "-") {
            return fail("unknown option " + argument);
        } else {
            options.inputs.push_back(argument);
        }
    }
    if (options.help || options.version) {
        return {options, ""};
    }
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

std::string usageText() {
    return "Usage: tarvik-send WHAT [HOW LONG] THROUGH\n"
           "Sends a key through a kernel IR transmitter, or saves it as a sound file that\n"
           "drives two IR LEDs from a sound card's line output, or as levels.\n"
           "\n"
           "What:\n"
           "  --protocol NAME --address N --command N [--extra N]\n"
           "                      a protocol row and its fields (NEC, NECext, RC-5, RC-6,\n"
           "                      Sony12, ...; numbers decimal or 0x hex)\n"
           "  REMOTE KEY          a key of a remote file (Flipper .ir, lircd.conf, Pronto,\n"
           "                      IRDB CSV, Girr, Broadlink, ESPHome, Tasmota, mode2)\n"
           "  CAPTURE [--press N] the levels of a capture file, or of its Nth key press\n"
           "How long (one press by default):\n"
           "  --repeats N         N frames after the first (NEC: repeat codes)\n"
           "  --hold SECONDS      the key held: a frame every repeat period\n"
           "  --presses N         N presses; RC-5's and RC-6's toggle flips from each to the next\n"
           "  --toggle 0|1        the first press's toggle\n"
           "  --carrier HZ        instead of the row's or the file's (38000 where none says)\n"
           "  --duty PERCENT      the share of a carrier period lit (33 where none says)\n"
           "Through:\n"
           "  --lirc [DEVICE]     a kernel IR transmitter (default: the first in\n"
           "                      /sys/class/rc that can send)\n"
           "  --transmitters LIST the device's transmitters to use, as 1,2\n"
           "  --audio [DEVICE]    a sound card's line output driving two IR LEDs (default:\n"
           "                      the system's playback device; 96 kHz where it offers it)\n"
           "  --save FILE         .wav: the sound-card drive (--rate HZ, default 96000);\n"
           "                      .vcd, .sr, .txt, .mode2: the levels\n"
           "  --help, --version\n"
           "Exit status: 0 sent, 1 stopped by a signal, 2 failed.\n";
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

void saveSignal(const Signal& signal, const std::string& path, int rate) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".wav" || extension == ".WAV") {
        DriveSignal drive(signal, rate);
        audio::SoundFileWriter writer(path, drive.format());
        std::vector<float> block(kSamplesPerBlock);
        while (const std::size_t frames = drive.read(block)) {
            writer.write(std::span<const float>(block).first(2 * frames));
        }
        writer.close();
        return;
    }
    capture::CaptureInfo info{"simulated", "tarvik-send", kNsPerUs};
    std::unique_ptr<capture::CaptureWriter> writer = capture::createCaptureFile(path, info);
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
}

int run(const Options& options, const std::atomic<bool>& stop, audio::SoundOutput& sound,
        std::ostream& out, std::ostream& err) {
    try {
        const Signal signal = signalOfOptions(options);
        if (!options.save.empty()) {
            saveSignal(signal, options.save, options.rate);
            out << "saved " << framesOf(signal).size() << " frames, " << lengthUs(signal)
                << " us, carrier " << signal.carrierHz << " Hz, to " << options.save << "\n";
            return kExitSent;
        }
        if (options.audioDevice) {
            const SoundSendResult played =
                sendThroughSound(sound, *options.audioDevice, signal, stop);
            out << (played.stopped ? "stopped after " : "played ") << played.framesPlayed
                << " samples at " << played.rate << " Hz, carrier " << signal.carrierHz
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
        out << (result.stopped ? "stopped after " : "sent ") << result.framesSent << " frames, "
            << "carrier " << signal.carrierHz << " Hz, through " << path << "\n";
        return result.stopped ? kExitStopped : kExitSent;
    } catch (const std::exception& error) {
        err << "tarvik-send: " << error.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace sending::program
