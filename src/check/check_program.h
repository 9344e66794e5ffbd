// SPDX-License-Identifier: MIT
// The program tarvik-check apart from its backends: its arguments, the whole check of one
// port, and the check of a recording made elsewhere, each written as a report with the key
// presses the reading found, a verdict and an exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/level.h"
#include "options/parser.h"
#include "portlines/port.h"
#include "portlines/time_source.h"
#include "protocols/frame.h"

namespace check {

inline constexpr int kExitFit = 0;
inline constexpr int kExitNotFit = 1;
inline constexpr int kExitBadArgument = 2;  // also a port that does not open

inline constexpr std::int32_t kDefaultSeconds = 5;
// Time for a receiver powered from the output lines to come up before the line is read.
inline constexpr std::int32_t kPowerUpUs = 100'000;
// A report lists at most this many key presses, and says how many more there were.
inline constexpr std::size_t kMostPressesListed = 20;

struct Options {
    bool demo = false;
    int portNumber = 1;    // COMn: n
    std::string portText;  // what the port opens with; empty: the window's text for COMn
    std::int32_t seconds = kDefaultSeconds;
    std::optional<std::string> audioDevice;  // --audio [DEVICE]: empty for the default
    std::optional<std::string> lircDevice;   // --lirc [DEVICE]: empty for the first receiver
    std::string file;                        // --file: a recording to check instead
    std::string channel;                     // a sound's channel, or a file's line
};

// The program's command line: its rows and its help.
const options::Program& program();

// The options, or why the arguments (without the program's name) are not valid. --help and
// --version are answered before (options::infoAsked).
struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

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

// The first key press that is not RC-5, as a verdict names it ("NEC (address 0x40, command
// 0x12)", "no protocol known here (...)"); empty when there is none.
std::string otherProtocolOf(const std::vector<protocols::KeyPress>& presses);

// "Key presses:" and each press on a line of its own (time, protocol, fields, its check,
// repeats), with its error marks under it.
void writePresses(std::ostream& out, const std::vector<protocols::KeyPress>& presses);

// Opens the port as the window does and powers the receiver, times DCD reads, reads the
// idle level, asks for a key press and records the line, and writes what it found with a
// verdict. Returns the exit status. Closes the port and leaves real-time mode off.
int runCheck(const Options& options, const Target& target, std::ostream& out);

// Checks a recording of the receiver's line (a capture file or a sound file) as a recorded
// line is checked: its levels, steps, first frame and key presses, and for a sound its
// level. Returns the exit status (2 for a file that cannot be read).
int runFileCheck(const Options& options, std::ostream& out);

}  // namespace check
