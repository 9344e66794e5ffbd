// SPDX-License-Identifier: MIT
// The program tarvik-decode apart from its backends: the decoding of a capture file or of
// a port or sound device listened to live, written as key presses and a summary.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "audio/sound_input.h"
#include "decode/arguments.h"
#include "portlines/port.h"
#include "reading/lirc_source.h"

namespace decode {

inline constexpr int kExitFound = 0;  // at least one key press
inline constexpr int kExitNoneFound = 1;
inline constexpr int kExitBadArgument = 2;  // also a file that cannot be read, a port that
                                            // does not open, output that cannot be written

// Where the program writes, and what ends a live capture early (a signal's flag).
struct Output {
    std::ostream& out;
    std::ostream& err;
    const std::atomic<bool>& stopAsked;
};

// Decodes each file in turn. Returns the exit status (kExitBadArgument when the output
// could not be written: the caller says so, as ending::checkOutput does).
int decodeFiles(const Options& options, const Output& output);

// Opens the port as the window does (the port text of --port, or COM1's for the demo),
// powers the receiver, and decodes what comes until the seconds are over or a stop is
// asked; sourceName says what the port is ("port", "demo"). Closes the port. Returns the
// exit status.
int decodeLive(const Options& options, std::shared_ptr<portlines::Port> port,
               const std::string& sourceName, const Output& output);

// Listens to a sound device through the sound system until the seconds are over or a stop
// is asked, and decodes what comes. Returns the exit status.
int decodeAudio(const Options& options, audio::SoundInput& input, const Output& output);

// Listens to a kernel IR receiver (--lirc's device, or the first receiver that sysfsRoot's
// class/rc lists), opened by `open`, until the seconds are over, a stop is asked or the
// device goes away, and decodes what comes. Returns the exit status.
int decodeLirc(const Options& options, const reading::LircOpener& open,
               const std::filesystem::path& sysfsRoot, const Output& output);

// Lists the sound system's capture devices. Returns the exit status.
int listAudio(audio::SoundInput& input, const Output& output);

}  // namespace decode
