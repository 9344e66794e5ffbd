// SPDX-License-Identifier: MIT
// The program tarvik-check apart from its backends: its arguments, and the whole check of
// one port, written as a report with a verdict and an exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/level.h"
#include "portlines/port.h"
#include "portlines/time_source.h"

namespace check {

inline constexpr int kExitFit = 0;
inline constexpr int kExitNotFit = 1;
inline constexpr int kExitBadArgument = 2;  // also a port that does not open

inline constexpr std::int32_t kDefaultSeconds = 5;
inline constexpr std::int32_t kMaxSeconds = 60;
// Time for a receiver powered from the output lines to come up before the line is read.
inline constexpr std::int32_t kPowerUpUs = 100'000;

struct Options {
    bool help = false;
    bool version = false;
    bool demo = false;
    int portNumber = 1;  // COMn: n
    std::int32_t seconds = kDefaultSeconds;
};

// The options, or why the arguments (without the program's name) are not valid.
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

// What the check runs on: a port, a clock for the cost of a read, whether the open port's
// modem lines can be read, why the port did not open (in the platform's own words), and the
// platform's call that reads the modem lines.
struct Target {
    portlines::Port& port;
    portlines::TimeSource& clock;
    std::function<bool()> modemLinesReadable;
    std::function<std::string()> whyNotOpen;
    std::string modemStatusCall;
};

// The first key press in the levels that is not RC-5, as a verdict names it ("NEC (address
// 0x40, command 0x12)", "no protocol known here (...)"); empty when there is none.
std::string otherProtocolOf(const std::vector<capture::Level>& levels);

// Opens the port as the window does and powers the receiver, times DCD reads, reads the
// idle level, asks for a key press and records the line, and writes what it found with a
// verdict. Returns the exit status. Closes the port and leaves real-time mode off.
int runCheck(const Options& options, const Target& target, std::ostream& out);

}  // namespace check
