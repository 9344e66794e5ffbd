// SPDX-License-Identifier: MIT
// Capture files: the window's trace text, VCD, sigrok sessions and mode2 text, each read as a
// stream of levels in bounded memory and written atomically.
#pragma once

#include <atomic>
#include <memory>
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

// A read ended because OpenOptions::stop was raised; what was read before it stands.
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

// A capture file being written: levels appended in time order, then commit() puts it in place
// atomically (a temporary name beside the target, then a rename). Destroyed without commit(),
// it leaves the old file, or none.
class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    virtual void append(const Level& level) = 0;
    virtual void commit() = 0;
};

// The type from the extension (.vcd, .sr, .txt, .mode2); throws std::invalid_argument for another.
std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, const CaptureInfo& info);

// The same, of a type chosen by the caller whatever the name.
std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, FileType type,
                                                 const CaptureInfo& info);

}  // namespace capture
