// SPDX-License-Identifier: MIT
// tarvik-send: a key sent through a kernel IR transmitter or a sound card's output, or saved
// as a sound-card drive or levels.
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_output.h"
#include "ending/output_check.h"
#include "ending/stop_signals.h"
#include "options/parser.h"
#include "sending/send_program.h"

int main(int argc, char* argv[]) {
    ending::StopSignals stop;
    // Sending looks at this between frames; the device is closed before the program ends.
    std::atomic<bool> stopAsked{false};
    stop.onStop([&stopAsked] { stopAsked.store(true); });
    ending::guardOutput();
    namespace send = sending::program;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = send::kExitFailed;
    const options::Info info = options::infoAsked(arguments);
    const send::ParsedArguments parsed =
        info == options::Info::None ? send::parseArguments(arguments) : send::ParsedArguments{};
    if (info != options::Info::None) {
        std::cout << options::infoText(send::program(), info);
        status = send::kExitSent;
    } else if (!parsed.options) {
        std::cerr << "tarvik-send: " << parsed.error << "\nTry 'tarvik-send --help'.\n";
    } else {
        const std::unique_ptr<audio::SoundOutput> sound = audio::systemSoundOutput();
        status = send::run(*parsed.options, stopAsked, *sound, std::cout, std::cerr);
    }
    return stop.finish(ending::checkOutput("tarvik-send", status, send::kExitFailed));
}
