// SPDX-License-Identifier: MIT
// tarvik-decode: every key press in capture files, or live on a serial port (or with --demo
// on the demo's virtual remote), a sound card or a kernel IR receiver, from the command line.
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_input.h"
#include "capture/lirc.h"
#include "decode/decode_program.h"
#include "ending/output_check.h"
#include "ending/stop_signals.h"
#include "options/parser.h"
#include "reading/ports.h"

namespace {

int run(const std::vector<std::string>& arguments, ending::StopSignals& stop) {
    if (const options::Info info = options::infoAsked(arguments); info != options::Info::None) {
        std::cout << options::infoText(decode::program(), info);
        return decode::kExitFound;
    }
    const decode::ParsedArguments parsed = decode::parseArguments(arguments);
    if (!parsed.options) {
        std::cerr << "tarvik-decode: " << parsed.error << "\n"
                  << "Try 'tarvik-decode --help'.\n";
        return decode::kExitBadArgument;
    }
    const decode::Options& options = *parsed.options;
    // A stop only sets the flag: the capture ends, its last presses and the summary are
    // printed and the saved file is completed by the program itself. (The port is not
    // wrapped in ending::StoppingPort: that would end the program at the capture thread's
    // next poll, before the file is complete.)
    std::atomic<bool> stopAsked{false};
    stop.onStop([&stopAsked] { stopAsked.store(true); });
    const decode::Output output{std::cout, std::cerr, stopAsked};
    int status = decode::kExitBadArgument;
    if (options.demo) {
        status = decode::decodeLive(options, reading::demoPort(), "demo", output);
    } else if (options.listAudio || options.audioDevice) {
        const std::unique_ptr<audio::SoundInput> input = audio::systemSoundInput();
        status = options.listAudio ? decode::listAudio(*input, output)
                                   : decode::decodeAudio(options, *input, output);
    } else if (options.lircDevice) {
        status = decode::decodeLirc(options, capture::openLircDevice, "/sys", output);
    } else if (options.port) {
        status = decode::decodeLive(options, reading::serialPort(), "port", output);
    } else {
        status = decode::decodeFiles(options, output);
    }
    stop.onStop({});  // the flag goes out of scope here
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    ending::guardOutput();
    ending::StopSignals stop;  // before the capture's thread
    const int status = run(std::vector<std::string>(argv + 1, argv + argc), stop);
    // Ended by a signal, the program has already ended its capture cleanly: it exits with
    // its own status, as a finished capture does.
    return ending::checkOutput("tarvik-decode", status, decode::kExitBadArgument);
}
