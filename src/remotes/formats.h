// SPDX-License-Identifier: MIT
// The remote files of other IR tools, each read and written: Flipper's .ir, LIRC's
// lircd.conf, Pronto hex, IRDB's CSV, Girr XML, Broadlink's base64, ESPHome's and Tasmota's
// raw arrays, and mode2 text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remotes/remote.h"

namespace remotes {

enum class Format { Flipper, Lircd, Pronto, Irdb, Girr, Broadlink, Esphome, Tasmota, Mode2 };

struct FormatFacts {
    Format format;
    std::string_view name;       // as --to takes it
    std::string_view extension;  // the one a written file gets
    std::string_view title;      // for messages and the manual page
};

std::span<const FormatFacts> formats();
const FormatFacts& factsOf(Format format);
std::optional<Format> formatNamed(std::string_view name);
// "flipper, lircd, ...": the names --to takes, for messages.
std::string formatNames();
// One line a format, its name, title and extension, for a program's help.
std::string formatTable();
// By the name's extension (.ir, .conf, .pronto, .csv, .girr or .xml, .broadlink, .yaml,
// .tasmota, .mode2); nothing for another.
std::optional<Format> formatOfPath(const std::string& path);

// What a writer could not keep of a key: dropped (the key is not in the file) or only
// changed (a toggle, a carrier, a name's spaces).
struct Warning {
    std::string key;
    std::string what;
    bool dropped = false;
};

struct Written {
    std::string text;
    std::vector<Warning> warnings;
};

// Reads a remote from a file's text; `name` is the remote's name where the format has none
// (the file's name without its extension). Throws FormatError with the line and the reason.
Remote readRemote(std::string_view text, Format format, const std::string& name);

// Writes a remote in a format: decoded keys the format cannot hold as codes become raw
// timings through their protocol's encoder; what it cannot hold at all is dropped, with a
// warning each.
Written writeRemote(const Remote& remote, Format format);

// Each raw key that a protocol row reads becomes that row's code (with the frames of its
// press); the others stay raw. Returns how many were decoded.
int decodeRawKeys(Remote& remote);

}  // namespace remotes
