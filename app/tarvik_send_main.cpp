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
#include "sending/send_program.h"
#include "tarvik/version.h"

int main(int argc, char* argv[]) {
    ending::StopSignals stop;
    // Sending looks at this between frames; the device is closed before the program ends.
    std::atomic<bool> stopAsked{false};
    stop.onStop([&stopAsked] { stopAsked.store(true); });
    ending::guardOutput();
    namespace send = sending::program;
    const send::ParsedArguments parsed =
        send::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    int status = send::kExitFailed;
    if (!parsed.options) {
        std::cerr << "tarvik-send: " << parsed.error << "\nTry 'tarvik-send --help'.\n";
    } else if (parsed.options->help || parsed.options->version) {
        std::cout << (parsed.options->help ? send::usageText()
                                           : std::string("tarvik-send ") + tarvik::kVersion + "\n");
        status = send::kExitSent;
    } else {
        const std::unique_ptr<audio::SoundOutput> sound = audio::systemSoundOutput();
        status = send::run(*parsed.options, stopAsked, *sound, std::cout, std::cerr);
    }
    return stop.finish(ending::checkOutput("tarvik-send", status, send::kExitFailed));
}
