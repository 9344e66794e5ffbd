// SPDX-License-Identifier: MIT
// Capture files: the window's trace text, VCD, sigrok sessions and mode2 text, each read as a
// stream of levels in bounded memory and written whole or not at all (through
// saving::SafeFile).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "capture/level.h"

namespace capture {

enum class FileType { TraceText, Vcd, SigrokSession, Mode2Text };

struct OpenOptions {
    std::string channel;  // a name or a 1-based number; empty: the first line whose level changes
    // Raised from another thread (a stop signal, a window's Cancel) to end a long read: a
    // reader looks at it at least every 10 ms of its work and then throws Stopped.
    const std::atomic<bool>* stop = nullptr;
};

// A read or a write ended because its stop flag was raised: what was read before it stands;
// a file being written is not put in place and the old one stays.
class Stopped : public ReadError {
public:
    using ReadError::ReadError;
};

// Whether a stop has been asked for.
inline bool stopAsked(const OpenOptions& options) {
    return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

// The type from the content where it tells (a zip, a VCD header, trace lines), from the name's
// extension otherwise; throws ReadError when neither tells.
FileType fileTypeOf(const std::string& path);

// Opens a capture file as a stream read in bounded memory. Throws ReadError (what and where).
std::unique_ptr<LevelStream> openCaptureFile(const std::string& path,
                                             const OpenOptions& options = {});

// How a capture file is written.
struct WriteOptions {
    // A lost stretch (the time between one level's end and a later level's start, as a live
    // capture that dropped levels leaves) is kept as such where the format can mark it (a VCD
    // writes it as the value x, mode2 text as an "overflow N" line). A trace text and a
    // sigrok session cannot: there it is refused with LostStretch, unless fillLost asks to
    // write it as idle (no burst).
    bool fillLost = false;
    // Raised from another thread (a stop signal, a window's Cancel) to end a long write: a
    // writer looks at it at least every 10 ms of its work and then throws Stopped.
    const std::atomic<bool>* stop = nullptr;
};

// A capture that a format cannot hold as it is (a lost stretch it cannot mark, more samples
// than a session is written with): what, where, and what would hold it. Nothing is written.
class CannotHold : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A lost stretch that the format cannot mark, and WriteOptions::fillLost was not set.
class LostStretch : public CannotHold {
public:
    LostStretch(const std::string& what, std::int64_t lostStartNs, std::int64_t lostLengthNs)
        : CannotHold(what), startNs(lostStartNs), lengthNs(lostLengthNs) {}
    std::int64_t startNs;
    std::int64_t lengthNs;
};

// A capture file being written: levels appended in time order (a gap between them is a lost
// stretch), then commit() puts it in place whole. Destroyed without commit(), or after any
// error, it leaves the old file as it was, or none, and no temporary file. Errors: Stopped,
// CannotHold, saving::WriteError (the target refused, or the system's reason the write failed),
// std::invalid_argument (levels out of time order).
class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    virtual void append(const Level& level) = 0;
    virtual void commit() = 0;
};

// The type from the extension (.vcd, .sr, .txt, .mode2); throws std::invalid_argument for another.
std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, const CaptureInfo& info,
                                                 const WriteOptions& options = {});

// The same, of a type chosen by the caller whatever the name.
std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, FileType type,
                                                 const CaptureInfo& info,
                                                 const WriteOptions& options = {});

}  // namespace capture
