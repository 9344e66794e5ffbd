// SPDX-License-Identifier: MIT
// tarvik-send apart from its main: its arguments, what they name turned into a signal, and
// the signal sent through a kernel IR transmitter or saved as a sound file or levels.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_output.h"
#include "options/parser.h"
#include "sending/lirc_output.h"
#include "sending/signal.h"

namespace sending::program {

inline constexpr int kExitSent = 0;
inline constexpr int kExitStopped = 1;  // a stop signal came before the last frame
inline constexpr int kExitFailed = 2;   // bad arguments, an input that cannot be read, a device
                                        // that cannot send, a file not written

struct Options {
    std::vector<std::string> inputs;  // REMOTE KEY, or one capture file
    std::optional<std::string> protocol;
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    std::optional<int> press;  // of a capture, 1-based
    Length length;
    std::optional<std::uint32_t> carrierHz;
    std::optional<int> dutyPercent;
    std::optional<std::string> lircDevice;   // empty: the first that can send
    std::optional<std::string> audioDevice;  // empty: the system's default playback device
    std::uint32_t transmitterMask = 0;
    std::string save;
    int rate = 96'000;
};

struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// The program's command line as rows; --help and --version are answered from it before
// the arguments are parsed.
const options::Program& program();
// The arguments other than --help and --version, checked.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The signal the options name. Throws std::runtime_error (or std::invalid_argument) saying
// what cannot be read or does not fit.
Signal signalOfOptions(const Options& options);

// Writes the signal to `path` whole or not at all, through the safe writer: a sound file's
// drive for .wav, its levels for .vcd, .sr, .txt and .mode2. False when `stop` came first
// (the old file, or none, is left); throws std::runtime_error saying why it was not written.
bool saveSignal(const Signal& signal, const std::string& path, int rate,
                const std::atomic<bool>& stop);

// Runs the program: the signal made, then sent or saved; a sound card's output through
// `sound` (main gives the system's). Returns the exit status.
int run(const Options& options, const std::atomic<bool>& stop, audio::SoundOutput& sound,
        std::ostream& out, std::ostream& err);

}  // namespace sending::program
