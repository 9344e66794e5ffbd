// SPDX-License-Identifier: MIT
// A session's samples in order, a block of whole samples at a time: each entry inflated whole
// (on the reader's thread, or ahead of it on worker threads) or streamed, as SessionReading
// says; the stop flag looked at before every block.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "capture/entry_inflate.h"
#include "capture/session_zip.h"
#include "capture/sigrok_file.h"

namespace capture {

class SessionSamples {
public:
    SessionSamples(const SessionZip& zip, std::vector<ZipEntry> entries, std::size_t unitBytes,
                   const SessionReading& reading);
    ~SessionSamples();
    SessionSamples(const SessionSamples&) = delete;
    SessionSamples& operator=(const SessionSamples&) = delete;

    // The next block: `samples` samples from `data`; false after the last entry. Throws
    // ReadError naming the entry that cannot be read, Stopped when a stop was asked.
    bool next(const std::uint8_t*& data, std::size_t& samples);

private:
    class Ahead;

    bool whole(const ZipEntry& entry) const;
    void count(std::size_t bytes);
    const std::uint8_t* inflateWhole(std::size_t index);

    const SessionZip& zip_;
    std::vector<ZipEntry> entries_;
    std::size_t unitBytes_;
    SessionReading reading_;
    std::size_t entry_ = 0;  // the next entry to begin
    // Entries inflated on this thread.
    std::optional<WholeInflater> inflater_;
    std::optional<PackedReader> reader_;
    ByteBuffer packed_;
    ByteBuffer bytes_;
    // The raw bytes of the entry whose samples bytes_ holds, when it was inflated whole here.
    ByteBuffer lastPacked_;
    std::size_t last_ = 0;
    bool inflatedLast_ = false;
    std::unique_ptr<Ahead> ahead_;
    // The entry being streamed, and the part of a sample left from its last block.
    std::optional<StreamedEntry> streamed_;
    std::size_t streamedIndex_ = 0;
    std::vector<std::uint8_t> block_;
    std::size_t carry_ = 0;
    std::size_t carryFrom_ = 0;
};

}  // namespace capture
