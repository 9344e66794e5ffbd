// SPDX-License-Identifier: MIT
// tarvik-decode's arguments and output: key presses as they are found, in aligned columns,
// CSV or JSON lines, then a summary; the same loop for a file and for a live port.
#include "decode/decode_program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "audio/sample_levels.h"
#include "audio/signal_check.h"
#include "audio/sound_file.h"
#include "capture/carrier.h"
#include "capture/files.h"
#include "capture/live.h"
#include "portlines/port_text.h"
#include "protocols/fields.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"
#include "trace/trace_text.h"

namespace decode {

namespace {

constexpr std::int32_t kMaxSeconds = 31 * 24 * 3600;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::size_t kBlockLevels = 4'096;
constexpr std::int16_t kOn = 1;
constexpr std::size_t kSoundHeadBytes = 16;
constexpr int kMaxSoundChannel = 1'000;

std::optional<std::int32_t> secondsOf(const std::string& text) {
    if (text.empty() || text.size() > 7) {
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

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string seconds(std::int64_t ns) {
    return fixed(static_cast<double>(ns) / 1e9, 3);
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + "\"";
}

std::string microseconds(std::int64_t ns) {
    return std::to_string(ns / kNsPerUs);
}

std::string plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Whether --protocol keeps the press (every press without it).
bool kept(const Options& options, const protocols::KeyPress& press) {
    if (options.protocol.empty()) {
        return true;
    }
    const std::optional<protocols::Selection> choice = protocols::selectProtocols(options.protocol);
    return choice && std::find(choice->keeps.begin(), choice->keeps.end(), press.protocol) !=
                         choice->keeps.end();
}

std::string validText(const std::optional<bool>& valid) {
    return valid ? (*valid ? "yes" : "no") : "";
}

// What a summary says about one capture.
struct Summary {
    std::string file;  // with several files
    std::uint64_t keyPresses = 0;
    std::uint64_t frames = 0;
    std::uint64_t levels = 0;
    std::int64_t lengthNs = 0;
    std::optional<std::uint64_t> dropped;  // live captures only
    capture::CarrierReport carrier;
};

// A stream passed on as it is, each level also shown to a watcher: the levels as captured,
// for saving and for --raw, before the carrier is merged.
class WatchedStream final : public capture::LevelStream {
public:
    WatchedStream(capture::LevelStream& source, std::function<void(const capture::Level&)> watch)
        : source_(source), watch_(std::move(watch)) {}

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        const std::size_t first = out.size();
        const bool more = source_.read(out, max);
        for (std::size_t i = first; i < out.size(); ++i) {
            watch_(out[i]);
        }
        return more;
    }
    const capture::CaptureInfo& info() const override { return source_.info(); }

private:
    capture::LevelStream& source_;
    std::function<void(const capture::Level&)> watch_;
};

class Printer {
public:
    Printer(std::ostream& out, std::ostream& err, Format format)
        : out_(out), err_(err), format_(format) {}

    void header() {
        if (format_ == Format::Text) {
            out_ << padLeft("start", 11) << "  " << padRight("protocol", 8) << "  toggle  address"
                 << "  command  repeats  errors  valid  extra\n";
        } else if (format_ == Format::Csv) {
            out_ << "start_us,end_us,protocol,toggle,address,command,repeats,errors,valid,extra,"
                    "summary\n";
        }
    }

    void file(const std::string& name) {
        if (format_ == Format::Text) {
            out_ << name << ":\n";
        }
    }

    void keyPress(const protocols::KeyPress& press) {
        const std::string toggle = press.toggle ? std::to_string(*press.toggle) : "";
        const std::string address =
            protocols::fieldText(press.protocol, protocols::Role::Address, press.address);
        const std::string command =
            protocols::fieldText(press.protocol, protocols::Role::Command, press.command);
        const std::string extra =
            press.extra ? protocols::fieldText(press.protocol, protocols::Role::Extra, *press.extra)
                        : "";
        switch (format_) {
            case Format::Text:
                out_ << padLeft(seconds(press.startNs) + " s", 11) << "  "
                     << padRight(press.protocol, 8) << "  "
                     << padLeft(toggle.empty() ? "-" : toggle, 6) << "  " << padLeft(address, 7)
                     << "  " << padLeft(command, 7) << "  "
                     << padLeft(std::to_string(press.repeats), 7) << "  "
                     << padLeft(std::to_string(press.errors.size()), 6) << "  "
                     << padLeft(press.valid ? validText(press.valid) : "-", 5)
                     << (press.extra ? "  " + extra : "")
                     << (summaryOf(press).empty() ? "" : "  " + summaryOf(press)) << '\n';
                for (const protocols::ErrorMark& mark : press.errors) {
                    out_ << "             error at "
                         << fixed(static_cast<double>(mark.atNs) / 1e9, 6) << " s: " << mark.what
                         << '\n';
                }
                break;
            case Format::Csv: {
                std::string errors;
                for (const protocols::ErrorMark& mark : press.errors) {
                    errors += (errors.empty() ? "" : "; ") + microseconds(mark.atNs) +
                              " us: " + mark.what;
                }
                out_ << microseconds(press.startNs) << ',' << microseconds(press.endNs) << ','
                     << csvField(press.protocol) << ',' << toggle << ',' << address << ','
                     << command << ',' << press.repeats << ',' << csvField(errors) << ','
                     << validText(press.valid) << ',' << extra << ',' << csvField(summaryOf(press))
                     << '\n';
                break;
            }
            case Format::Jsonl: {
                out_ << "{\"start_us\":" << microseconds(press.startNs)
                     << ",\"end_us\":" << microseconds(press.endNs)
                     << ",\"protocol\":" << jsonString(press.protocol)
                     << ",\"toggle\":" << (toggle.empty() ? "null" : toggle)
                     << ",\"address\":" << press.address << ",\"address_hex\":"
                     << jsonString(hexText(press, protocols::Role::Address, press.address))
                     << ",\"command\":" << press.command << ",\"command_hex\":"
                     << jsonString(hexText(press, protocols::Role::Command, press.command))
                     << ",\"repeats\":" << press.repeats << ",\"errors\":[";
                for (std::size_t i = 0; i < press.errors.size(); ++i) {
                    out_ << (i > 0 ? "," : "")
                         << "{\"at_us\":" << microseconds(press.errors[i].atNs)
                         << ",\"what\":" << jsonString(press.errors[i].what) << '}';
                }
                out_ << "],\"valid\":"
                     << (press.valid ? (*press.valid ? "true" : "false") : "null");
                if (press.extra) {
                    out_ << ",\"extra\":" << *press.extra << ",\"extra_hex\":"
                         << jsonString(hexText(press, protocols::Role::Extra, *press.extra));
                }
                if (!summaryOf(press).empty()) {
                    out_ << ",\"summary\":" << jsonString(summaryOf(press));
                }
                out_ << "}\n";
                break;
            }
        }
        out_.flush();  // each press the moment it is found
    }

    // Levels as trace text, on the output in place of key presses.
    void levels(const std::vector<capture::Level>& levels) {
        std::string text;
        for (const capture::Level& level : levels) {
            const std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
            trace::appendTraceLine(
                text, level.level,
                static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX)));
        }
        out_ << text;
    }

    void summary(const Summary& summary, bool toError) {
        std::ostream& to = toError ? err_ : out_;
        if (format_ == Format::Jsonl && !toError) {
            to << "{\"summary\":{";
            if (!summary.file.empty()) {
                to << "\"file\":" << jsonString(summary.file) << ',';
            }
            to << "\"key_presses\":" << summary.keyPresses << ",\"frames\":" << summary.frames
               << ",\"levels\":" << summary.levels
               << ",\"length_us\":" << microseconds(summary.lengthNs);
            if (summary.dropped) {
                to << ",\"dropped_levels\":" << *summary.dropped;
            }
            if (summary.carrier.present) {
                to << ",\"carrier_hz\":" << fixed(summary.carrier.frequencyHz, 0)
                   << ",\"carrier_duty\":" << fixed(summary.carrier.dutyCycle, 3);
            }
            to << "}}\n";
            return;
        }
        to << (summary.file.empty() ? "" : summary.file + ": ")
           << plural(summary.keyPresses, "key press", "key presses") << ", "
           << plural(summary.frames, "frame", "frames") << ", "
           << plural(summary.levels, "level", "levels") << " in " << seconds(summary.lengthNs)
           << " s";
        if (summary.dropped) {
            to << ", " << plural(*summary.dropped, "level", "levels") << " dropped";
        }
        if (summary.carrier.present) {
            to << ", carrier " << fixed(summary.carrier.frequencyHz / 1e3, 1) << " kHz at "
               << fixed(summary.carrier.dutyCycle * 100.0, 0) << " % duty merged";
        }
        to << '\n';
    }

private:
    // A field in hex, beside its number, whatever the protocol's own notation.
    static std::string hexText(const protocols::KeyPress& press, protocols::Role role,
                               std::uint32_t value) {
        return protocols::fieldText(press.protocol, role, value, protocols::Notation::Hex);
    }

    // An unknown signal's summary: what tells its keys apart.
    static const std::string& summaryOf(const protocols::KeyPress& press) {
        static const std::string none;
        return press.frames.empty() ? none : press.frames.front().summary;
    }

    std::ostream& out_;
    std::ostream& err_;
    Format format_;
};

// The levels printed as trace text go where the key presses would; the summary then goes
// to the error stream, as it does for CSV, so that the output stays one kind of text.
bool summaryToError(const Options& options) {
    return options.levels || options.raw || options.format == Format::Csv;
}

bool printsPresses(const Options& options) {
    return !options.levels && !options.raw;
}

// What the reading loop needs of a live source: how to stop it, and up to when its levels
// are settled.
struct LiveControl {
    std::function<void()> stop;
    std::function<std::int64_t()> knownUntilNs;
};

// Reads the stream to its end (or the stop), saving, printing and searching as it goes. A
// file's carrier is merged before the search; a live port's receiver has taken it out.
// Throws capture::ReadError.
Summary run(capture::LevelStream& source, const LiveControl* live, const Options& options,
            const Output& output, Printer& printer, capture::CaptureWriter* writer) {
    std::vector<capture::Level> rawBlock;
    WatchedStream watched(source, [&](const capture::Level& level) {
        if (writer != nullptr) {
            writer->append(level);
        }
        if (options.raw) {
            rawBlock.push_back(level);
        }
    });
    capture::CarrierMerger merger(watched);
    capture::LevelStream& stream = live != nullptr ? static_cast<capture::LevelStream&>(watched)
                                                   : static_cast<capture::LevelStream&>(merger);
    protocols::KeyPressSearch search;
    search.keepLevels(options.levels);
    std::vector<capture::Level> block;
    block.reserve(kBlockLevels);
    bool stopping = false;
    std::uint64_t keptPresses = 0;
    std::uint64_t keptFrames = 0;
    const auto show = [&] {
        if (options.raw) {
            printer.levels(rawBlock);
            rawBlock.clear();
        }
        for (const protocols::KeyPress& press : search.takeKeyPresses()) {
            if (!kept(options, press)) {
                continue;
            }
            ++keptPresses;
            keptFrames += static_cast<std::uint64_t>(press.repeats) + 1;
            if (printsPresses(options)) {
                printer.keyPress(press);
            }
        }
        if (options.levels) {
            printer.levels(search.takeLevels());
        }
    };
    for (;;) {
        if (!stopping && (output.stopAsked.load() || !output.out)) {
            stopping = true;
            if (live == nullptr) {
                break;
            }
            live->stop();  // the levels captured until now are still read
        }
        block.clear();
        const bool more = stream.read(block, kBlockLevels);
        search.push(block);
        if (live != nullptr) {
            search.advanceTo(live->knownUntilNs());
        }
        show();
        if (!more) {
            break;
        }
    }
    search.finish();
    show();
    Summary summary;
    summary.keyPresses = keptPresses;
    // With --protocol, the frames of the presses kept.
    summary.frames = options.protocol.empty() ? search.counts().frames : keptFrames;
    summary.levels = search.counts().levels;
    summary.lengthNs = search.counts().endNs;
    summary.carrier = merger.report();
    return summary;
}

// Output that cannot be written is a failure; the program says why (ending::checkOutput).
int finalStatus(bool failed, std::uint64_t keyPresses, const Output& output) {
    output.out.flush();
    if (!output.out) {
        return kExitBadArgument;
    }
    if (failed) {
        return kExitBadArgument;
    }
    return keyPresses > 0 ? kExitFound : kExitNoneFound;
}

std::unique_ptr<capture::CaptureWriter> saveTo(const Options& options,
                                               const capture::CaptureInfo& info) {
    if (options.save.empty()) {
        return nullptr;
    }
    return capture::createCaptureFile(options.save, info);
}

// A sound file's channel from --channel: a number from 1, or left or right.
audio::EdgeOptions soundOptions(const Options& options) {
    audio::EdgeOptions edges;
    if (options.polarity == "down") {
        edges.polarity = audio::Polarity::BurstDown;
    } else if (options.polarity == "up") {
        edges.polarity = audio::Polarity::BurstUp;
    }
    if (options.channel.empty()) {
        return edges;
    }
    if (options.channel == "left") {
        edges.channel = 0;
    } else if (options.channel == "right") {
        edges.channel = 1;
    } else {
        int number = 0;
        for (const char c : options.channel) {
            if (std::isdigit(static_cast<unsigned char>(c)) == 0 || number > kMaxSoundChannel) {
                throw capture::ReadError("--channel \"" + options.channel +
                                         "\": a sound's channel is a number from 1, or left "
                                         "or right");
            }
            number = number * 10 + (c - '0');
        }
        if (number < 1) {
            throw capture::ReadError("--channel counts a sound's channels from 1");
        }
        edges.channel = number - 1;
    }
    return edges;
}

// A sound file by its content (a RIFF WAVE, FLAC, AIFF ... header), a capture file by its
// content, or either by its name's extension.
std::unique_ptr<capture::LevelStream> openAnyFile(const std::string& path, const Options& options) {
    std::vector<std::byte> head(kSoundHeadBytes);
    {
        std::ifstream file(path, std::ios::binary);
        file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    }
    if (!head.empty() && audio::looksLikeSoundFile(head, "")) {
        return audio::openSoundFile(path, soundOptions(options));
    }
    try {
        return capture::openCaptureFile(path, capture::OpenOptions{options.channel});
    } catch (const capture::ReadError&) {
        if (audio::looksLikeSoundFile({}, path)) {
            return audio::openSoundFile(path, soundOptions(options));
        }
        throw;
    }
}

// What the edge finder saw of the sound, and what to change when its level is wrong.
void reportSound(const audio::SampleLevels& levels, std::ostream& err) {
    const audio::SignalReport report = levels.report();
    const audio::SampleFormat& format = levels.source().format();
    err << "tarvik-decode: " << audio::describeSignal(report, format) << '\n';
    const std::string advice = audio::adviceFor(audio::judgeLevel(report));
    if (!advice.empty()) {
        err << "tarvik-decode: " << advice << '\n';
    }
    if (levels.source().droppedFrames() > 0) {
        err << "tarvik-decode: "
            << fixed(static_cast<double>(levels.source().droppedFrames()) * 1e3 / format.rate, 0)
            << " ms of sound were lost: the sound card's buffer overran\n";
    }
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    Options options;
    // An option's value: after "=", or the next argument.
    const auto valueOf = [&arguments](std::size_t& i, const std::string& name, std::string& value) {
        const std::string& argument = arguments[i];
        if (argument.size() > name.size() && argument[name.size()] == '=') {
            value = argument.substr(name.size() + 1);
            return true;
        }
        if (i + 1 == arguments.size()) {
            return false;
        }
        value = arguments[++i];
        return true;
    };
    const auto is = [](const std::string& argument, const std::string& name) {
        return argument == name || argument.rfind(name + "=", 0) == 0;
    };
    bool filesOnly = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (filesOnly || argument.empty() || argument.front() != '-' || argument == "-") {
            options.files.push_back(argument);
        } else if (argument == "--") {
            filesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--levels") {
            options.levels = true;
        } else if (argument == "--raw") {
            options.raw = true;
        } else if (is(argument, "--port")) {
            if (!valueOf(i, "--port", value)) {
                parsed.error = "--port needs a port, for example --port COM1";
                return parsed;
            }
            const std::optional<int> number = portlines::parsePortName(value);
            if (!number) {
                parsed.error = "\"" + value + "\" is not a port: name it " +
                               portlines::portName(1) + ", " + portlines::portName(2) + " ... " +
                               portlines::portName(portlines::kHighestPortNumber);
                return parsed;
            }
            options.portNumber = *number;
        } else if (argument == "--list-audio") {
            options.listAudio = true;
        } else if (argument == "--audio") {
            // The device is optional: the next argument, unless it is another option.
            options.audioDevice = "";
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                arguments[i + 1].front() != '-') {
                options.audioDevice = arguments[++i];
            }
        } else if (argument.rfind("--audio=", 0) == 0) {
            options.audioDevice = argument.substr(std::string("--audio=").size());
        } else if (is(argument, "--save-audio")) {
            if (!valueOf(i, "--save-audio", value) || value.empty()) {
                parsed.error = "--save-audio needs the name of the WAV file to write";
                return parsed;
            }
            options.saveAudio = value;
        } else if (is(argument, "--polarity")) {
            if (!valueOf(i, "--polarity", value) ||
                (value != "down" && value != "up" && value != "auto")) {
                parsed.error =
                    "--polarity takes down, up or auto (which way a burst moves the sound)";
                return parsed;
            }
            options.polarity = value == "auto" ? "" : value;
        } else if (is(argument, "--seconds")) {
            if (!valueOf(i, "--seconds", value) || !secondsOf(value)) {
                parsed.error = "--seconds takes a whole number of seconds from 1 to " +
                               std::to_string(kMaxSeconds) +
                               (value.empty() ? "" : ", not \"" + value + "\"");
                return parsed;
            }
            options.seconds = secondsOf(value);
        } else if (is(argument, "--format")) {
            if (!valueOf(i, "--format", value)) {
                value.clear();
            }
            if (value == "text") {
                options.format = Format::Text;
            } else if (value == "csv") {
                options.format = Format::Csv;
            } else if (value == "jsonl") {
                options.format = Format::Jsonl;
            } else {
                parsed.error = "--format takes text, csv or jsonl, not \"" + value + "\"";
                return parsed;
            }
        } else if (is(argument, "--save")) {
            if (!valueOf(i, "--save", value) || value.empty()) {
                parsed.error = "--save needs the name of the file to write";
                return parsed;
            }
            options.save = value;
        } else if (is(argument, "--protocol")) {
            if (!valueOf(i, "--protocol", value) || !protocols::selectProtocols(value)) {
                parsed.error = (value.empty() ? std::string("--protocol needs a protocol")
                                              : "unknown protocol \"" + value + "\"") +
                               ": name one of " + protocolNames();
                return parsed;
            }
            options.protocol = std::string(protocols::selectProtocols(value)->name);
        } else if (is(argument, "--channel")) {
            if (!valueOf(i, "--channel", value) || value.empty()) {
                parsed.error = "--channel needs a channel's name or number";
                return parsed;
            }
            options.channel = value;
        } else {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
    }
    if (options.help || options.version || options.listAudio) {
        parsed.options = options;
        return parsed;
    }
    const bool live = options.demo || options.portNumber || options.audioDevice;
    const int sources =
        (options.demo ? 1 : 0) + (options.portNumber ? 1 : 0) + (options.audioDevice ? 1 : 0);
    if (sources > 1) {
        parsed.error = "listen to one of a port, the demo or a sound device";
    } else if (!options.saveAudio.empty() && !options.audioDevice) {
        parsed.error = "--save-audio keeps the sound of --audio";
    } else if (live && !options.files.empty()) {
        parsed.error = "decode files or listen to a port, not both";
    } else if (!live && options.files.empty()) {
        parsed.error = "name a capture file, or --port COMn, --demo or --audio to listen";
    } else if (!live && options.seconds) {
        parsed.error = "--seconds is for listening to a port, the demo or a sound device";
    } else if (options.files.size() > 1 && !options.save.empty()) {
        parsed.error = "--save writes one capture: name one file";
    } else if (options.levels && options.raw) {
        parsed.error = "--levels and --raw each print the levels: choose one";
    } else if (live && !options.audioDevice && !options.channel.empty()) {
        parsed.error = "--channel picks a line of a capture file or a sound's channel";
    }
    if (!parsed.error.empty()) {
        return parsed;
    }
    parsed.options = options;
    return parsed;
}

namespace {

constexpr std::size_t kHelpWidth = 80;

// Words of a list on lines of the help's width, each line indented.
std::string wrapped(const std::string& list, const std::string& indent) {
    std::string text;
    std::string line = indent;
    std::size_t from = 0;
    while (from < list.size()) {
        const std::size_t space = list.find(' ', from);
        const std::string word =
            list.substr(from, space == std::string::npos ? std::string::npos : space - from);
        from = space == std::string::npos ? list.size() : space + 1;
        if (line.size() > indent.size() && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    return text + line + "\n";
}

}  // namespace

std::string protocolNames() {
    std::string names;
    for (const std::string_view name : protocols::protocolNames()) {
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

std::string usageText() {
    return "Usage: tarvik-decode [options] FILE...\n"
           "       tarvik-decode [options] --port COMn [--seconds N] [--save FILE]\n"
           "       tarvik-decode [options] --demo [--seconds N] [--save FILE]\n"
           "       tarvik-decode [options] --audio [DEVICE] [--seconds N] [--save FILE]\n"
           "                     [--save-audio FILE.wav]\n"
           "       tarvik-decode --list-audio\n"
           "Prints every key press of a remote control in a capture (the window's trace text,\n"
           "a VCD file, a sigrok session, or a sound file: WAV, FLAC, AIFF ...), or live as each\n"
           "one ends while listening to the DCD line of a serial port or to a receiver on a\n"
           "sound card's input: its time from the capture's start, protocol, toggle bit,\n"
           "address, command, repeats, error marks, whether its check holds, its extra code\n"
           "(customer, maker or extended) and, for a signal no protocol reads, a summary of its\n"
           "coding; then a summary of the capture.\n"
           "\n"
           "  --format F    text (the default), csv or jsonl\n"
           "  --port COMn   listen to COMn until Ctrl-C or the seconds are over\n"
           "  --demo        listen to the demo's virtual remote control\n"
           "  --audio [DEV] listen to a receiver on a sound card's input (DEV: the device's\n"
           "                name as --list-audio shows it; by default the system's default)\n"
           "  --list-audio  list the sound capture devices\n"
           "  --polarity P  which way a burst moves a sound: down, up, or auto (found from\n"
           "                the sound, the default)\n"
           "  --save-audio FILE.wav  also keep the raw sound of --audio\n"
           "  --seconds N   listen for N seconds\n"
           "  --save FILE   also write the capture (.vcd, .sr or .txt)\n"
           "  --levels      print the levels as decoded (bursts at 0, carrier merged) as trace\n"
           "                text instead of key presses\n"
           "  --raw         print the levels as captured as trace text instead\n"
           "  --channel C   the line of a multi-line file, by name or number; a sound's\n"
           "                channel by number, or left or right (by default the one that\n"
           "                carries the signal)\n"
           "  --protocol P  keep the presses of one protocol (any case):\n" +
           wrapped(protocolNames(), "                ") +
           "  --help        show this help\n"
           "  --version     show the version\n"
           "\n"
           "With csv, --levels or --raw the summary goes to standard error.\n"
           "On Linux COMn is the device TARVIK_COMn names, or /dev/ttyS(n-1).\n"
           "Exit status: 0 a key press was found, 1 none was, 2 bad argument, a file that\n"
           "cannot be read, a port or sound device that does not open or fails, or output\n"
           "that cannot be written.\n";
}

int decodeFiles(const Options& options, const Output& output) {
    Printer printer(output.out, output.err, options.format);
    bool headerShown = false;
    bool failed = false;
    std::uint64_t keyPresses = 0;
    const bool several = options.files.size() > 1;
    for (const std::string& path : options.files) {
        if (output.stopAsked.load()) {
            break;
        }
        try {
            const std::unique_ptr<capture::LevelStream> stream = openAnyFile(path, options);
            std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, stream->info());
            if (!headerShown && printsPresses(options)) {
                printer.header();  // above the first file that opens
                headerShown = true;
            }
            if (several && printsPresses(options)) {
                printer.file(path);
            }
            Summary summary = run(*stream, nullptr, options, output, printer, writer.get());
            if (writer && !output.stopAsked.load()) {
                writer->commit();
            }
            summary.file = several ? path : "";
            printer.summary(summary, summaryToError(options));
            if (const auto* sound = dynamic_cast<const audio::SampleLevels*>(stream.get())) {
                reportSound(*sound, output.err);
            }
            keyPresses += summary.keyPresses;
        } catch (const capture::ReadError& error) {
            // The reader's message names the file and the place where reading stopped.
            output.err << "tarvik-decode: " << error.what() << '\n';
            failed = true;
        } catch (const std::exception& error) {
            output.err << "tarvik-decode: " << (options.save.empty() ? path : options.save) << ": "
                       << error.what() << '\n';
            failed = true;
        }
    }
    return finalStatus(failed, keyPresses, output);
}

int decodeLive(const Options& options, portlines::Port& port, const std::string& sourceName,
               const Output& output) {
    const int number = options.portNumber.value_or(1);
    const std::string text = portlines::windowPortText(number);
    if (port.OPENCOM(text) == portlines::kOpenFailed) {
        output.err << "tarvik-decode: " << portlines::portName(number) << " not available\n";
        return kExitBadArgument;
    }
    port.TXD(kOn);  // the receiver's supply, as the window gives it
    port.RTS(kOn);
    port.DTR(kOn);
    capture::LiveOptions liveOptions;
    liveOptions.info = capture::CaptureInfo{sourceName, text, kNsPerUs};
    if (options.seconds) {
        liveOptions.limits.maxNs = static_cast<std::int64_t>(*options.seconds) * kNsPerSecond;
    }
    bool failed = false;
    std::uint64_t keyPresses = 0;
    try {
        std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, liveOptions.info);
        Printer printer(output.out, output.err, options.format);
        if (printsPresses(options)) {
            printer.header();
        }
        output.err << "tarvik-decode: listening to " << (sourceName == "demo" ? "the demo on " : "")
                   << portlines::portName(number)
                   << (options.seconds ? " for " + std::to_string(*options.seconds) + " s" : "")
                   << " (Ctrl-C ends)\n";
        capture::LiveCapture live(port, liveOptions);
        live.start();
        const LiveControl control{[&live] { live.stop(); },
                                  [&live] { return live.knownUntilNs(); }};
        Summary summary = run(live, &control, options, output, printer, writer.get());
        live.stop();
        const capture::LiveResult result = live.result();
        summary.dropped = result.dropped;
        summary.lengthNs = std::max(summary.lengthNs, result.lengthNs);
        if (writer) {
            writer->commit();
        }
        printer.summary(summary, summaryToError(options));
        if (summary.dropped.value_or(0) > 0) {
            output.err << "tarvik-decode: " << *summary.dropped
                       << " levels were lost: the decoding fell behind the capture\n";
        }
        keyPresses = summary.keyPresses;
    } catch (const std::exception& error) {
        output.err << "tarvik-decode: "
                   << (options.save.empty() ? portlines::portName(number) : options.save) << ": "
                   << error.what() << '\n';
        failed = true;
    }
    port.CLOSECOM();
    return finalStatus(failed, keyPresses, output);
}

int decodeAudio(const Options& options, audio::SoundInput& input, const Output& output) {
    audio::SoundRequest request;
    request.device = options.audioDevice.value_or("");
    request.maxSeconds = options.seconds.value_or(0);
    const std::string device =
        request.device.empty() ? "the default sound device" : "\"" + request.device + "\"";
    bool failed = false;
    std::uint64_t keyPresses = 0;
    std::unique_ptr<audio::SampleLevels> levels;
    try {
        std::unique_ptr<audio::LiveSource> source = input.open(request);
        audio::LiveSource& live = *source;
        std::unique_ptr<audio::SampleSource> samples = std::move(source);
        if (!options.saveAudio.empty()) {
            samples = audio::savingTo(std::move(samples), options.saveAudio);
        }
        capture::CaptureInfo info{"audio", live.deviceName(), 0};
        levels = std::make_unique<audio::SampleLevels>(
            std::move(samples), soundOptions(options), info,
            std::max<std::size_t>(live.periodFrames(), 1), true);
        std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, levels->info());
        Printer printer(output.out, output.err, options.format);
        if (printsPresses(options)) {
            printer.header();
        }
        const audio::SampleFormat& format = live.format();
        output.err << "tarvik-decode: listening to " << device << " through " << input.systemName()
                   << " at " << format.rate << " Hz, " << format.channels
                   << (format.channels == 1 ? " channel, " : " channels, ")
                   << audio::encodingName(format.encoding)
                   << (options.seconds ? ", for " + std::to_string(*options.seconds) + " s" : "")
                   << " (Ctrl-C ends)\n";
        audio::SampleLevels& stream = *levels;
        const LiveControl control{[&live] { live.stop(); },
                                  [&stream] { return stream.knownUntilNs(); }};
        Summary summary;
        try {
            summary = run(stream, &control, options, output, printer, writer.get());
        } catch (const capture::ReadError&) {
            // The device failed: what it gave until then is decoded, saved and kept.
            if (writer) {
                writer->commit();
            }
            reportSound(stream, output.err);
            throw;
        }
        if (writer) {
            writer->commit();
        }
        printer.summary(summary, summaryToError(options));
        reportSound(stream, output.err);
        levels.reset();  // ends the sound file of --save-audio, if the capture did not
        keyPresses = summary.keyPresses;
    } catch (const std::exception& error) {
        output.err << "tarvik-decode: " << error.what() << '\n';
        failed = true;
    }
    return finalStatus(failed, keyPresses, output);
}

int listAudio(audio::SoundInput& input, const Output& output) {
    try {
        const std::vector<audio::SoundDevice> devices = input.devices();
        if (devices.empty()) {
            output.err << "tarvik-decode: " << input.systemName() << " lists no capture device\n";
            return finalStatus(false, 0, output);
        }
        for (const audio::SoundDevice& device : devices) {
            output.out << device.name
                       << (device.description.empty() ? "" : "\t" + device.description) << '\n';
        }
        return finalStatus(false, devices.size(), output);
    } catch (const capture::ReadError& error) {
        output.err << "tarvik-decode: " << error.what() << '\n';
        return kExitBadArgument;
    }
}

}  // namespace decode
