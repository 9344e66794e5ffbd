// SPDX-License-Identifier: MIT
// tarvik-decode's run: the same reading loop for a file and for a live port or sound device,
// saving, printing and searching as it goes.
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
#include "decode/printer.h"
#include "portlines/port_text.h"
#include "protocols/key_presses.h"

namespace decode {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::size_t kBlockLevels = 4'096;
constexpr std::int16_t kOn = 1;
constexpr std::size_t kSoundHeadBytes = 16;
constexpr int kMaxSoundChannel = 1'000;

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
    // The demo's receiver stands behind COM1, as in the window.
    const int number = options.port ? options.port->number : 1;
    const std::string text = options.port ? options.port->text : portlines::windowPortText(1);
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
