// SPDX-License-Identifier: MIT
// The options that several programs share, each with its one rule: --help, --version,
// --demo, --port, --seconds, --audio and --lirc; and their values as the programs use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "options/parser.h"

namespace options {

// The longest listen that --seconds asks for: 31 days.
inline constexpr std::int32_t kMaxSeconds = 31 * 24 * 3600;

Option helpOption();
Option versionOption();
Option demoOption(std::string help);
// --port COMn, or a port text that names the port and its settings.
Option portOption(std::string help);
// --seconds N: a whole number of seconds from 1 to kMaxSeconds.
Option secondsOption(std::string help);
// --audio [DEVICE]: a sound device by its name, or the system's default.
Option audioOption(std::string help);
// --lirc [DEVICE]: a kernel IR receiver by its device (/dev/lircN), or the first one the
// kernel lists.
Option lircOption(std::string help);
// --channel C: a capture file's line by name or number, a sound's channel by number from 1,
// or left or right (checked when the file or the device opens).
Option channelOption(std::string help);

// A port as the command line names it: COMn's number, and the port text it opens with (the
// window's for a bare "COMn").
struct PortChoice {
    int number = 1;
    std::string text;
};
std::optional<PortChoice> portChoice(std::string_view text);
// Why a text names no port, for "... is not a port: ...".
std::string notAPort(std::string_view text);

// The values of the shared options, once parse() has checked them.
std::optional<std::int32_t> secondsOf(const Parsed& parsed);
std::optional<PortChoice> portOf(const Parsed& parsed);
// Empty for the system's default device; nothing when --audio was not given.
std::optional<std::string> audioDeviceOf(const Parsed& parsed);
// Empty for the first receiver; nothing when --lirc was not given.
std::optional<std::string> lircDeviceOf(const Parsed& parsed);

}  // namespace options
