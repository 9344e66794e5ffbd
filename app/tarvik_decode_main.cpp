// SPDX-License-Identifier: MIT
// tarvik-decode: every key press in capture files, or live on a serial port (or with --demo
// on the demo's virtual remote), from the command line.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "decode/decode_program.h"
#include "demo/virtual_remote.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"

namespace {

std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only sets the flag: the capture ends, and the file is completed, by the program itself.
extern "C" void askStop(int) {
    stopAsked.store(true);
}

void catchSignals() {
#ifdef _WIN32
    std::signal(SIGINT, askStop);
    std::signal(SIGTERM, askStop);
#else
    struct sigaction action {};
    action.sa_handler = askStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A reader that goes away shows as output that cannot be written, not as a kill.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const decode::ParsedArguments parsed = decode::parseArguments(arguments);
    if (!parsed.options) {
        std::cerr << "tarvik-decode: " << parsed.error << "\n"
                  << "Try 'tarvik-decode --help'.\n";
        return decode::kExitBadArgument;
    }
    const decode::Options& options = *parsed.options;
    if (options.help || options.version) {
        std::cout << (options.help ? decode::usageText()
                                   : std::string("tarvik-decode ") + tarvik::kVersion + "\n");
        std::cout.flush();
        return std::cout ? decode::kExitFound : decode::kExitBadArgument;
    }
    catchSignals();
    const decode::Output output{std::cout, std::cerr, stopAsked};
    if (options.demo) {
        const demo::VirtualRemote remote;
        portlines::SystemClock clock;
        demo::VirtualReceiver receiver(remote, clock);
        portlines::SystemPort port(receiver);
        return decode::decodeLive(options, port, "demo", output);
    }
    if (options.portNumber) {
        portlines::SerialLines lines;
        portlines::SystemPort port(lines);
        return decode::decodeLive(options, port, "port", output);
    }
    return decode::decodeFiles(options, output);
}
