// SPDX-License-Identifier: MIT
// tarvik-scope's command line, the same for its Qt and its Win32 program: its options as
// rows of the one parser, what they give together, and its help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options/parser.h"

namespace scope {

// The largest side of an exported picture: QImage's own limit for a painted picture.
inline constexpr int kLargestPictureSidePx = 32'768;

struct Arguments {
    std::optional<std::string> exportTo;  // --export PICTURE: draw the file's view and quit
    int width = 1'200;                    // of the picture, in pixels
    int height = 200;
    std::optional<std::int64_t> fromNs;  // the picture's stretch of the capture
    std::optional<std::int64_t> toNs;
    bool demo = false;
    std::optional<std::string> port;         // the port text of --port
    std::optional<std::string> audioDevice;  // --audio [DEVICE]: "default" when none is named
    std::optional<std::string> lircDevice;   // --lirc [DEVICE]: empty for the first receiver
    std::vector<std::string> files;          // at most one
};

// The program's rows; --audio only where the program can listen to a sound input, --lirc
// only where the system has kernel IR receivers.
const options::Program& program(bool soundInput);

struct ParsedArguments {
    std::optional<Arguments> arguments;
    std::string error;
};
// The arguments without the program's name; --help and --version are answered before
// (options::infoAsked).
ParsedArguments parseArguments(const std::vector<std::string>& arguments, bool soundInput);

// Whether the arguments ask for a picture without a window (which needs no display).
bool exportAsked(const std::vector<std::string>& arguments);

}  // namespace scope
