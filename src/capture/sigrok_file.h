// SPDX-License-Identifier: MIT
// sigrok session files (.sr, version 2): one logic channel's samples read as levels, and a
// one-channel session written at the capture's resolution, of at most 2^32 samples (71 min 35 s
// at 1 MHz; more is refused with CannotHold). A session cannot mark a lost stretch: its writer
// refuses one, or writes it as idle when WriteOptions::fillLost asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/files.h"

namespace capture {

// The channel is options.channel by its probe name or number from 1; by default the one whose
// level changes first (of several at one sample, the lowest numbered). A sample's bit 0 reads
// as a burst, 1 as none.

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path, const OpenOptions& options);
std::unique_ptr<CaptureWriter> createSigrokSession(const std::string& path, const CaptureInfo& info,
                                                   const WriteOptions& options = {});

// How a session's entries are inflated. Every way gives the same samples and the same errors;
// the reader picks its own, and tests and benchmarks set one to compare them.
struct SessionReading {
    // Entries up to this size are inflated whole by libdeflate (4 MiB: a chunk as sigrok
    // writes them, inflated in a few milliseconds); larger ones are streamed through zlib.
    static constexpr std::size_t kWholeEntryBytes = std::size_t{4} * 1024 * 1024;
    std::size_t wholeEntryBytes = kWholeEntryBytes;
    // Every entry streamed through zlib, whatever its size.
    bool zlibOnly = false;
    // Threads inflating whole entries ahead of the reader: -1 as many as pay for the session
    // (none for a small one), 0 none.
    int workers = -1;
    // When set, counts the bytes of samples inflated, so that tests and benchmarks can see
    // the work a reading did.
    std::uint64_t* inflatedBytes = nullptr;
};

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path, const OpenOptions& options,
                                               const SessionReading& reading);

}  // namespace capture
