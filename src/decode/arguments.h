// SPDX-License-Identifier: MIT
// tarvik-decode's arguments: its options, checked, and its help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocols/frame.h"

namespace decode {

enum class Format { Text, Csv, Jsonl };

struct Options {
    bool help = false;
    bool version = false;
    bool demo = false;
    std::optional<int> portNumber;  // --port COMn: n
    std::vector<std::string> files;
    Format format = Format::Text;
    std::optional<std::int32_t> seconds;
    std::string save;
    bool levels = false;  // the levels as decoded, as trace text, instead of key presses
    bool raw = false;     // the levels as captured, as trace text
    std::string channel;
    std::optional<std::string> audioDevice;  // --audio [DEVICE]: empty for the default
    bool listAudio = false;
    std::string saveAudio;  // the raw samples of a live sound capture, as WAV
    std::string polarity;   // of a sound: "down", "up", or empty to find it
    std::string protocol;   // --protocol: keep the presses of this protocol only, as spelt in
                            // protocolNames()
};

// The names --protocol takes: each protocol, and a family by its first name ("NEC" keeps
// NEC and NECext, "Sony" every Sony width).
std::string protocolNames();

struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

// Whether --protocol keeps the press (every press without it).
bool kept(const Options& options, const protocols::KeyPress& press);

}  // namespace decode
