// SPDX-License-Identifier: MIT
// tarvik-convert apart from its main: its arguments, and a remote file turned into another
// format, with a warning per key the target cannot hold.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options/parser.h"
#include "remotes/formats.h"

namespace remotes::convert {

inline constexpr int kExitConverted = 0;    // every key written
inline constexpr int kExitKeysDropped = 1;  // written, but some keys the target cannot hold
inline constexpr int kExitFailed = 2;       // bad arguments, an input that cannot be read or is
                                            // not what its name says, an output not written

struct Options {
    std::string input;
    std::string output;  // "-": standard output
    std::optional<Format> from;
    std::optional<Format> to;
    bool keepRaw = false;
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

// Converts options.input into options.output; messages on `err`, the file on `out` for "-".
// Returns the exit status.
int run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace remotes::convert
