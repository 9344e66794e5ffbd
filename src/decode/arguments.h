// SPDX-License-Identifier: MIT
// tarvik-decode's arguments: its options as rows of the one parser, checked, and its help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options/common.h"
#include "options/parser.h"
#include "protocols/frame.h"

namespace decode {

enum class Format { Text, Csv, Jsonl };

struct Options {
    bool demo = false;
    std::optional<options::PortChoice> port;  // --port
    std::vector<std::string> files;
    Format format = Format::Text;
    std::optional<std::int32_t> seconds;
    std::string save;
    bool levels = false;  // the levels as decoded, as trace text, instead of key presses
    bool raw = false;     // the levels as captured, as trace text
    std::string channel;
    std::optional<std::string> audioDevice;  // --audio [DEVICE]: empty for the default
    bool listAudio = false;
    std::optional<std::string> lircDevice;  // --lirc [DEVICE]: empty for the first receiver
    std::string saveAudio;                  // the raw samples of a live sound capture, as WAV
    std::string polarity;                   // of a sound: "down", "up", or empty to find it
    std::string protocol;  // --protocol: keep the presses of this protocol only, as spelt in
                           // protocolNames()
};

// The names --protocol takes: each protocol, and a family by its first name ("NEC" keeps
// NEC and NECext, "Sony" every Sony width).
std::string protocolNames();

// The program's command line: its rows and its help.
const options::Program& program();

struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};
// The arguments without the program's name; --help and --version are answered before
// (options::infoAsked).
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// Whether --protocol keeps the press (every press without it).
bool kept(const Options& options, const protocols::KeyPress& press);

}  // namespace decode
