// SPDX-License-Identifier: MIT
// tarvik-decode's run: a file, a port, a sound device or a kernel IR receiver read through the one
// reading, its key presses printed as they are found, the capture saved as recorded, and the
// summary.
#include "decode/decode_program.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio/sample_levels.h"
#include "audio/signal_check.h"
#include "capture/files.h"
#include "capture/live.h"
#include "capture/rc_sysfs.h"
#include "decode/printer.h"
#include "portlines/port_text.h"
#include "reading/files.h"
#include "reading/port_source.h"
#include "reading/reading.h"
#include "reading/sound_source.h"
#include "remotes/remote_capture.h"

namespace decode {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The longest a live read waits for a block: a stop is seen within it.
constexpr std::chrono::milliseconds kLiveWait{10};
constexpr double kMsPerSecond = 1e3;

// The levels printed as trace text go where the key presses would; the summary then goes
// to the error stream, as it does for CSV, so that the output stays one kind of text.
bool summaryToError(const Options& options) {
    return options.levels || options.raw || options.format == Format::Csv;
}

// Governs printing alone. With --levels or --raw the presses are still searched for and counted,
// so the summary and the exit status stay meaningful.
bool printsPresses(const Options& options) {
    return !options.levels && !options.raw;
}

audio::Polarity polarityOf(const Options& options) {
    if (options.polarity == "down") {
        return audio::Polarity::BurstDown;
    }
    if (options.polarity == "up") {
        return audio::Polarity::BurstUp;
    }
    return audio::Polarity::Auto;
}

// What a reading gives, block by block: the levels as recorded saved and printed with
// --raw, the key presses that --protocol keeps printed, the levels as decoded printed with
// --levels.
class Run {
public:
    Run(const Options& options, Printer& printer, capture::CaptureWriter* writer,
        const remotes::RemoteCapture* remote = nullptr)
        : options_(options), printer_(printer), writer_(writer), remote_(remote) {}

    void show(std::span<const capture::Level> recorded, reading::Reading& reading) {
        if (writer_ != nullptr) {
            for (const capture::Level& level : recorded) {
                writer_->append(level);
            }
        }
        if (options_.raw) {
            printer_.levels(std::vector<capture::Level>(recorded.begin(), recorded.end()));
        }
        for (const protocols::KeyPress& press : reading.takePresses()) {
            if (!kept(options_, press)) {
                continue;
            }
            ++keptPresses_;
            keptFrames_ += static_cast<std::uint64_t>(press.repeats) + 1;
            if (printsPresses(options_)) {
                printer_.keyPress(press, keyOf(press));
            }
        }
        if (options_.levels) {
            printer_.levels(reading.takeDecoded());
        }
    }

    // A remote's keys held as codes, after the presses of its raw keys; --protocol keeps
    // those of its protocol.
    void showParsed() {
        if (remote_ == nullptr) {
            return;
        }
        for (const remotes::Key& key : remote_->parsed) {
            const protocols::KeyPress press = pressOfCode(*key.code(), key.repeat);
            if (!kept(options_, press)) {
                continue;
            }
            ++keptPresses_;
            ++parsedPresses_;
            keptFrames_ += static_cast<std::uint64_t>(press.repeats) + 1;
            if (printsPresses(options_)) {
                printer_.parsedKey(press, key.name);
            }
        }
    }

    // The raw keys in which no press was found (or none that --protocol keeps).
    std::vector<std::string> keysWithoutPress() const {
        std::vector<std::string> names;
        if (remote_ != nullptr) {
            for (std::size_t i = 0; i < remote_->spans.size(); ++i) {
                if (i >= keysFound_.size() || !keysFound_[i]) {
                    names.push_back(remote_->spans[i].name);
                }
            }
        }
        return names;
    }

    Summary summary(const reading::Summary& read) const {
        Summary summary;
        summary.keyPresses = keptPresses_;
        summary.parsedKeys = parsedPresses_;
        // With --protocol, the frames of the presses kept.
        summary.frames = options_.protocol.empty() ? read.frames + parsedFrames() : keptFrames_;
        summary.levels = read.levels;
        summary.lengthNs = read.endNs;
        summary.carrier = read.carrier;
        return summary;
    }

private:
    // The remote's key a press was found in, marked as giving one.
    std::string keyOf(const protocols::KeyPress& press) {
        if (remote_ == nullptr) {
            return {};
        }
        const std::vector<remotes::KeySpan>& spans = remote_->spans;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (press.startNs >= spans[i].startNs && press.startNs < spans[i].endNs) {
                keysFound_.resize(spans.size());
                keysFound_[i] = true;
                return spans[i].name;
            }
        }
        return {};
    }

    static protocols::KeyPress pressOfCode(const remotes::Code& code,
                                           const remotes::Repeat& repeat) {
        protocols::KeyPress press;
        press.protocol = code.protocol;
        press.address = code.address;
        press.command = code.command;
        press.extra = code.extra;
        press.toggle = code.toggle;
        press.repeats = std::max(repeat.framesPerPress, 1) - 1;
        return press;
    }

    std::uint64_t parsedFrames() const {
        std::uint64_t frames = 0;
        if (remote_ != nullptr) {
            for (const remotes::Key& key : remote_->parsed) {
                frames += static_cast<std::uint64_t>(std::max(key.repeat.framesPerPress, 1));
            }
        }
        return frames;
    }

    const Options& options_;
    Printer& printer_;
    capture::CaptureWriter* writer_;
    const remotes::RemoteCapture* remote_;
    std::uint64_t keptPresses_ = 0;
    std::uint64_t parsedPresses_ = 0;
    std::vector<bool> keysFound_;
    std::uint64_t keptFrames_ = 0;
};

// Reads a live source until it ends; a stop asked (or output that cannot be written) stops
// the source, and what it captured until then is still read.
void readLive(reading::LiveSource& source, reading::Reading& reading, Run& run,
              const Output& output) {
    reading::LiveBlock block;
    bool stopping = false;
    for (;;) {
        if (!stopping && (output.stopAsked.load() || !output.out)) {
            stopping = true;
            source.stop();
        }
        const bool more = reading.readBlock(source, block, kLiveWait);
        run.show(block.levels, reading);
        if (!more) {
            return;
        }
    }
}

// Reads a live source to its end and keeps what it gave in the saved file, also when it
// failed; the summary is printed unless it failed.
struct LiveEnd {
    reading::Summary read;
    std::uint64_t keyPresses = 0;
};
LiveEnd readAndKeep(reading::LiveSource& source, const Options& options, Printer& printer,
                    capture::CaptureWriter* writer, const Output& output) {
    reading::Reading reading({false, options.levels});
    Run run(options, printer, writer);
    readLive(source, reading, run, output);
    if (writer != nullptr) {
        writer->commit();
    }
    LiveEnd end{reading.summary(), run.summary(reading.summary()).keyPresses};
    if (end.read.failure.empty()) {
        printer.summary(run.summary(end.read), summaryToError(options));
    }
    return end;
}

// Output that cannot be written is a failure; the program says why (ending::checkOutput).
int finalStatus(bool failed, std::uint64_t keyPresses, const Output& output) {
    // Flushed before the test, because buffered text may fail only when it is really written. A
    // failed output or source outweighs any presses found: of three files, one that cannot be read
    // gives kExitBadArgument even if the others had presses.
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
    // A null writer means that nothing is saved, so run and its callers test for it before use.
    if (options.save.empty()) {
        return nullptr;
    }
    return capture::createCaptureFile(options.save, info);
}

// What is worth telling about the sound itself (a file cut short), what the edge finder saw
// of it, and what to change when its level is wrong.
void reportSound(const std::string& warning, const audio::SignalReport& report,
                 const audio::SampleFormat& format, std::uint64_t droppedFrames,
                 std::ostream& err) {
    if (!warning.empty()) {
        err << "tarvik-decode: " << warning << '\n';
    }
    err << "tarvik-decode: " << audio::describeSignal(report, format) << '\n';
    const std::string advice = audio::adviceFor(audio::judgeLevel(report));
    if (!advice.empty()) {
        err << "tarvik-decode: " << advice << '\n';
    }
    if (droppedFrames > 0) {
        err << "tarvik-decode: "
            << fixed(static_cast<double>(droppedFrames) * kMsPerSecond / format.rate, 0)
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
            const std::unique_ptr<capture::LevelStream> stream = remotes::openCaptureOrRemote(
                path, {options.channel, polarityOf(options), &output.stopAsked});
            const auto* remote = dynamic_cast<const remotes::RemoteLevels*>(stream.get());
            if (remote != nullptr && remote->remote().spans.empty() && !options.save.empty()) {
                throw std::runtime_error("not written: " + path +
                                         " holds its keys as codes only, with no levels");
            }
            std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, stream->info());
            if (!headerShown && printsPresses(options)) {
                printer.header();  // above the first file that opens
                headerShown = true;
            }
            if (several && printsPresses(options)) {
                printer.file(path);
            }
            reading::Reading reading({true, options.levels});
            Run run(options, printer, writer.get(),
                    remote != nullptr ? &remote->remote() : nullptr);
            std::vector<capture::Level> recorded;
            try {
                while (!output.stopAsked.load() && output.out &&
                       reading.readBlock(*stream, recorded)) {
                    run.show(recorded, reading);
                }
            } catch (const capture::Stopped&) {
                // Stopped inside a long read: what was read until then is decoded.
            }
            reading.finish();
            run.show({}, reading);  // the presses that the end decided
            run.showParsed();
            for (const std::string& key : run.keysWithoutPress()) {
                output.err << "tarvik-decode: " << path << ": key " << key << ": no key press"
                           << (options.protocol.empty() ? "" : " of " + options.protocol)
                           << " in its timings\n";
            }
            if (writer && !output.stopAsked.load()) {
                writer->commit();
            }
            Summary summary = run.summary(reading.summary());
            summary.file = several ? path : "";
            printer.summary(summary, summaryToError(options));
            if (const auto* sound = dynamic_cast<const audio::SampleLevels*>(stream.get())) {
                reportSound(sound->source().warning(), sound->report(), sound->source().format(),
                            sound->source().droppedFrames(), output.err);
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

int decodeLive(const Options& options, std::shared_ptr<portlines::Port> port,
               const std::string& sourceName, const Output& output) {
    // The demo's receiver stands behind COM1, as in the window.
    const int number = options.port ? options.port->number : 1;
    const std::string text = options.port ? options.port->text : portlines::windowPortText(1);
    capture::LiveOptions liveOptions;
    liveOptions.info = capture::CaptureInfo{sourceName, text, kNsPerUs};
    if (options.seconds) {
        liveOptions.limits.maxNs = static_cast<std::int64_t>(*options.seconds) * kNsPerSecond;
    }
    std::unique_ptr<reading::PortSource> source;
    try {
        source = std::make_unique<reading::PortSource>(std::move(port), text, liveOptions);
    } catch (const reading::PortNotOpened&) {
        output.err << "tarvik-decode: " << portlines::portName(number) << " not available\n";
        return kExitBadArgument;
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
        reading::Reading reading({false, options.levels});
        Run run(options, printer, writer.get());
        readLive(*source, reading, run, output);
        if (writer) {
            writer->commit();  // what was captured is kept, also when the port failed
        }
        const reading::Summary& read = reading.summary();
        if (!read.failure.empty()) {
            throw std::runtime_error(read.failure);
        }
        Summary summary = run.summary(read);
        summary.dropped = read.dropped.value_or(0);
        printer.summary(summary, summaryToError(options));
        if (*summary.dropped > 0) {
            output.err << "tarvik-decode: "
                       << reading::counted(*summary.dropped, "level was", "levels were")
                       << " lost: the decoding fell behind the capture\n";
        }
        keyPresses = summary.keyPresses;
    } catch (const std::exception& error) {
        output.err << "tarvik-decode: "
                   << (options.save.empty() ? portlines::portName(number) : options.save) << ": "
                   << error.what() << '\n';
        failed = true;
    }
    source.reset();  // closes the port
    return finalStatus(failed, keyPresses, output);
}

int decodeAudio(const Options& options, audio::SoundInput& input, const Output& output) {
    reading::SoundSetup setup;
    setup.device = options.audioDevice.value_or("");
    setup.maxSeconds = options.seconds.value_or(0);
    setup.saveAudio = options.saveAudio;
    const std::string device =
        setup.device.empty() ? "the default sound device" : "\"" + setup.device + "\"";
    bool failed = false;
    std::uint64_t keyPresses = 0;
    try {
        setup.edges.channel = reading::soundChannel(options.channel);
        setup.edges.polarity = polarityOf(options);
        reading::SoundSource source(input, setup);
        std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, source.info());
        Printer printer(output.out, output.err, options.format);
        if (printsPresses(options)) {
            printer.header();
        }
        const audio::SampleFormat& format = source.format();
        output.err << "tarvik-decode: listening to " << device << " through " << input.systemName()
                   << " at " << format.rate << " Hz, " << format.channels
                   << (format.channels == 1 ? " channel, " : " channels, ")
                   << audio::encodingName(format.encoding)
                   << (options.seconds ? ", for " + std::to_string(*options.seconds) + " s" : "")
                   << " (Ctrl-C ends)\n";
        const LiveEnd end = readAndKeep(source, options, printer, writer.get(), output);
        const reading::Summary& read = end.read;
        // A sound card's input has nothing to warn of as a cut file has; a sound that could
        // not be saved ends with the disk's reason rather than advice on the receiver.
        if (source.saveFailure().empty()) {
            reportSound({}, source.report(), format, read.dropped.value_or(0), output.err);
        }
        if (!read.failure.empty()) {
            throw capture::ReadError(read.failure);
        }
        keyPresses = end.keyPresses;
    } catch (const std::exception& error) {
        output.err << "tarvik-decode: " << error.what() << '\n';
        failed = true;
    }
    return finalStatus(failed, keyPresses, output);
}

int decodeLirc(const Options& options, const reading::LircOpener& open,
               const std::filesystem::path& sysfsRoot, const Output& output) {
    bool failed = false;
    std::uint64_t keyPresses = 0;
    try {
        reading::LircRequest request;
        request.device = reading::lircDevicePath(options.lircDevice.value_or(""), sysfsRoot);
        request.maxSeconds = options.seconds.value_or(0);
        reading::LircSource source(open(request.device), request);
        std::unique_ptr<capture::CaptureWriter> writer = saveTo(options, source.info());
        Printer printer(output.out, output.err, options.format);
        if (printsPresses(options)) {
            printer.header();
        }
        const std::optional<capture::RcReceiver> receiver =
            capture::receiverOfLircDevice(request.device, sysfsRoot);
        output.err << "tarvik-decode: listening to "
                   << (receiver ? capture::receiverText(*receiver) : request.device)
                   << (options.seconds ? ", for " + std::to_string(*options.seconds) + " s" : "")
                   << " (Ctrl-C ends)\n";
        const LiveEnd end = readAndKeep(source, options, printer, writer.get(), output);
        const reading::Summary& read = end.read;
        if (read.dropped.value_or(0) > 0) {
            output.err << "tarvik-decode: "
                       << reading::counted(*read.dropped, "overflow", "overflows")
                       << " of the receiver: its driver lost samples there\n";
        }
        if (!read.failure.empty()) {
            throw capture::ReadError(read.failure);  // "/dev/lircN went away (REASON)"
        }
        keyPresses = end.keyPresses;
    } catch (const std::exception& error) {
        output.err << "tarvik-decode: " << error.what() << '\n';
        failed = true;
    }
    return finalStatus(failed, keyPresses, output);
}

int listAudio(audio::SoundInput& input, const Output& output) {
    try {
        // Prints one device a line, with a tab before the description if there is one. The name in
        // front of the tab is what --audio takes.
        const std::vector<audio::SoundDevice> devices = input.devices();
        if (devices.empty()) {
            output.err << "tarvik-decode: " << input.systemName() << " lists no capture device\n";
            // No device counts like no key press and gives kExitNoneFound.
            return finalStatus(false, 0, output);
        }
        for (const audio::SoundDevice& device : devices) {
            output.out << device.name
                       << (device.description.empty() ? "" : "\t" + device.description) << '\n';
        }
        // The number of devices stands in for the number of presses, so a list with at least one
        // gives kExitFound if the output could be written.
        return finalStatus(false, devices.size(), output);
    } catch (const capture::ReadError& error) {
        output.err << "tarvik-decode: " << error.what() << '\n';
        return kExitBadArgument;
    }
}

}  // namespace decode
