// SPDX-License-Identifier: MIT
// Remote files on disk: read whole (bounded), the format told by the name or the content, and
// written whole or not at all (saving::SafeFile).
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "remotes/formats.h"
#include "remotes/remote.h"

namespace remotes {

// The largest remote file read: far beyond any remote's keys, small enough to hold at once.
inline constexpr std::size_t kLargestFileBytes = std::size_t{16} * 1024 * 1024;

// The format of a file to read: by its name's extension, else by its first lines
// ("Filetype: IR signals file", "begin remote", "<?xml", the IRDB header, Pronto's words,
// mode2's pulses); nothing when neither tells.
std::optional<Format> formatOfFile(const std::string& path, const std::string& content);

// Reads a file (throws std::runtime_error naming the file and why it cannot be read, or
// FormatError, its message prefixed with the file's name).
std::string readFileText(const std::string& path);

// Puts `text` in place as `path`, whole or not at all, as saving::SafeFile says of its target.
// Throws saving::WriteError (a std::runtime_error) saying why.
void writeRemoteFile(const std::string& path, const std::string& text);

// Writes the remote in the format to `path` ("-": `out`), each key the format cannot hold
// said on `err` after `program` ("tarvik-learn: "), and so is a failure. Returns how many
// keys were dropped, or nothing when the file was not written.
std::optional<std::size_t> saveRemote(const Remote& remote, Format format, const std::string& path,
                                      std::ostream& out, std::ostream& err,
                                      const std::string& program);

}  // namespace remotes
