// SPDX-License-Identifier: MIT
// tarvik-check: whether a serial port and receiver will do, on the real port library (or
// with --demo on the demo's virtual receiver), from the command line.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_input.h"
#include "capture/lirc.h"
#include "check/check_program.h"
#include "check/device.h"
#include "check/lirc_check.h"
#include "check/sound_check.h"
#include "demo/virtual_remote.h"
#include "ending/output_check.h"
#include "ending/stop_signals.h"
#include "ending/stopping_port.h"
#include "options/parser.h"
#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "portlines/sim_port.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"

namespace {

// The demo's virtual remote on the simulated line, whose clock is virtual: every call takes
// the same microsecond, so that the demo shows what a good port and receiver give, on any
// machine and however busy it is.
int checkDemo(const check::Options& options, ending::StopSignals& stop) {
    const demo::VirtualRemote remote;
    portlines::SimPort port(remote);
    port.setLogging(false);
    ending::StoppingPort stopping(port, stop);
    std::cout << "Device:       the demo's virtual receiver and remote control (no hardware),\n"
              << "              on a virtual clock\n";
    const check::Target target{stopping, port, [] { return true; }, [] { return std::string(); },
                               ""};
    return check::runCheck(options, target, std::cout);
}

int checkPort(const check::Options& options, ending::StopSignals& stop) {
    portlines::SerialLines lines;
    const std::string path = lines.devicePath(options.portNumber);
    const std::string com = portlines::portName(options.portNumber);
    const std::string variable = portlines::SerialLines::environmentVariable(options.portNumber);
    const char* named = std::getenv(variable.c_str());
    if (path.empty()) {
        std::cout << com << " not available: " << variable << " is \""
                  << (named != nullptr ? named : "")
                  << "\", which is not the absolute path of a character device\n";
        return check::kExitBadArgument;
    }
    const check::DeviceInfo device = check::describeDevice(path);
    std::string shown = path;
    if (!device.resolved.empty() && device.resolved != path) {
        shown += " -> " + device.resolved;
    }
    shown += named != nullptr ? " (from " + variable + ")" : " (" + variable + " is not set)";
    std::cout << "Device:       " << com << " is " << shown << '\n';
    std::cout << "Driver:       " << check::driverText(device) << '\n';

    portlines::SystemPort port(lines);
    // Ended from outside (Ctrl+C, a closed terminal), the check closes the port at its next
    // call of the port library.
    ending::StoppingPort stopping(port, stop);
    const check::Target target{
        stopping, port.clock(), [&lines] { return lines.modemLinesReadable(); },
        [&port, path] {
            return portlines::SerialLines::openFailureText(port.lastOpenResult(), path);
        },
        portlines::SerialLines::modemStatusCall()};
    return check::runCheck(options, target, std::cout);
}

int run(const std::vector<std::string>& arguments, ending::StopSignals& stop) {
    if (const options::Info info = options::infoAsked(arguments); info != options::Info::None) {
        std::cout << options::infoText(check::program(), info);
        return check::kExitFit;
    }
    const check::ParsedArguments parsed = check::parseArguments(arguments);
    if (!parsed.options) {
        std::cerr << "tarvik-check: " << parsed.error << "\n"
                  << "Try 'tarvik-check --help'.\n";
        return check::kExitBadArgument;
    }
    const check::Options& options = *parsed.options;
    std::cout << "tarvik-check " << tarvik::kVersion << '\n';
    if (options.audioDevice) {
        const std::unique_ptr<audio::SoundInput> input = audio::systemSoundInput();
        return check::runSoundCheck(options, *input, std::cout);
    }
    if (options.lircDevice) {
        return check::runLircCheck(options, capture::openLircDevice, "/sys", std::cout);
    }
    if (!options.file.empty()) {
        return check::runFileCheck(options, std::cout);
    }
    return options.demo ? checkDemo(options, stop) : checkPort(options, stop);
}

}  // namespace

int main(int argc, char* argv[]) {
    ending::guardOutput();
    ending::StopSignals stop;  // before any other thread
    const int status = run(std::vector<std::string>(argv + 1, argv + argc), stop);
    return stop.finish(ending::checkOutput("tarvik-check", status, check::kExitBadArgument));
}
