// SPDX-License-Identifier: MIT
// A capture as every program after the window sees it: the line's levels in time order,
// each with its start and length in nanoseconds, and what produced them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "portlines/levels.h"

namespace capture {

// One level of the line: portlines::kIdleLevel (1, no infrared) or portlines::kBurstLevel
// (0, a burst), from startNs (counted from the capture's start) for lengthNs.
struct Level {
    std::int16_t level = portlines::kIdleLevel;
    std::int64_t startNs = 0;
    std::int64_t lengthNs = 0;

    friend bool operator==(const Level&, const Level&) = default;
};

// What produced a capture.
struct CaptureInfo {
    std::string source;            // "port", "demo", "file", "audio", "simulated"
    std::string lineName;          // the port text, the file's channel, the sound device
    std::int64_t resolutionNs = 0; // the finest step its times can take (0: not known)
};

// A stream of levels, read a block at a time, so that a source of any length (a file, a
// sound card, a live port) is held in bounded memory.
class LevelStream {
public:
    virtual ~LevelStream() = default;

    // Appends up to `max` further levels to `out`, in time order; false once the stream has
    // ended and nothing more was appended. Throws ReadError when the source cannot be read.
    virtual bool read(std::vector<Level>& out, std::size_t max) = 0;

    virtual const CaptureInfo& info() const = 0;
};

// A source that cannot be read: what went wrong and where (a line, a byte, a zip entry).
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace capture
