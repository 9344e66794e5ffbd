// SPDX-License-Identifier: MIT
// tarvik-learn: a remote control's keys learned by name, from a live source or a capture
// file, and saved in another IR tool's format.
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_input.h"
#include "ending/output_check.h"
#include "ending/stop_signals.h"
#include "options/parser.h"
#include "portlines/port_text.h"
#include "reading/files.h"
#include "reading/ports.h"
#include "reading/sound_source.h"
#include "remotes/learn.h"

namespace {

namespace learn = remotes::learn;

int learnFromSound(const learn::Options& options, const learn::Io& io) {
    const std::unique_ptr<audio::SoundInput> input = audio::systemSoundInput();
    reading::SoundSetup setup;
    setup.device = options.audioDevice;
    setup.maxSeconds = options.seconds.value_or(0);
    std::unique_ptr<reading::SoundSource> source;
    try {
        setup.edges.channel = reading::soundChannel(options.channel);
        source = std::make_unique<reading::SoundSource>(*input, setup);
    } catch (const std::exception& error) {
        io.err << "tarvik-learn: " << error.what() << "\n";
        return learn::kExitFailed;
    }
    const std::string what = options.audioDevice.empty() ? "the default sound device"
                                                         : "\"" + source->deviceName() + "\"";
    return learn::learnLive(options, *source, what, io);
}

int run(const std::vector<std::string>& arguments, ending::StopSignals& stop) {
    if (const options::Info info = options::infoAsked(arguments); info != options::Info::None) {
        std::cout << options::infoText(learn::program(), info);
        return learn::kExitLearned;
    }
    const learn::ParsedArguments parsed = learn::parseArguments(arguments);
    if (!parsed.options) {
        std::cerr << "tarvik-learn: " << parsed.error << "\nTry 'tarvik-learn --help'.\n";
        return learn::kExitFailed;
    }
    const learn::Options& options = *parsed.options;
    // A stop only sets the flag: the learning ends and the keys learned whole are saved by
    // the program itself (a key with one press of two is not).
    std::atomic<bool> stopAsked{false};
    stop.onStop([&stopAsked] { stopAsked.store(true); });
    const std::unique_ptr<learn::TypedLines> typed =
        options.names.empty() ? learn::linesOf(std::cin) : nullptr;
    const learn::Io io{std::cout, std::cerr, typed.get(), stopAsked};
    int status = learn::kExitFailed;
    switch (options.source) {
        case learn::Source::File:
            status = learn::learnFromFile(options, io);
            break;
        case learn::Source::Audio:
            status = learnFromSound(options, io);
            break;
        case learn::Source::Demo:
        case learn::Source::Port: {
            const bool demo = options.source == learn::Source::Demo;
            const std::unique_ptr<reading::LiveSource> source =
                learn::openPort(options, demo ? reading::demoPort() : reading::serialPort(), io);
            if (source) {
                const std::string port =
                    portlines::portName(options.port ? options.port->number : 1);
                status =
                    learn::learnLive(options, *source, demo ? "the demo on " + port : port, io);
            }
            break;
        }
    }
    stop.onStop({});  // the flag goes out of scope here
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    ending::guardOutput();
    ending::StopSignals stop;  // before the capture's thread
    const int status = run(std::vector<std::string>(argv + 1, argv + argc), stop);
    return ending::checkOutput("tarvik-learn", status, remotes::learn::kExitFailed);
}
