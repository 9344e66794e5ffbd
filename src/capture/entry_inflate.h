// SPDX-License-Identifier: MIT
// One zip entry's samples from its raw bytes: inflated whole into a buffer by libdeflate, or
// streamed through zlib a block at a time; both refuse data that inflates to another size
// than the directory states or whose checksum does not match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "capture/raw_file.h"
#include "capture/session_zip.h"

struct libdeflate_decompressor;
struct z_stream_s;

namespace capture {

// What is wrong with an entry's data; the caller names the file and the entry.
class EntryDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libdeflate's whole-buffer inflating, for entries that fit in memory. One per thread. An
// entry libdeflate refuses is inflated again by zlib, whose verdict stands, so that every way
// of reading gives the same samples and the same message.
class WholeInflater {
public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater&) = delete;
    WholeInflater& operator=(const WholeInflater&) = delete;

    // The entry's raw bytes (`packed`, its packedBytes long) inflated into `out`, resized to
    // its size. Throws EntryDamage.
    void inflate(const ZipEntry& entry, const std::uint8_t* packed, std::vector<std::uint8_t>& out);

private:
    static void inflateByZlib(const ZipEntry& entry, const std::uint8_t* packed,
                              std::vector<std::uint8_t>& out);

    libdeflate_decompressor* decompressor_;
};

// The raw bytes of an entry read from the file into `packed`.
void readPacked(const RawFile& file, const ZipEntry& entry, std::vector<std::uint8_t>& packed);

// zlib's streaming inflate of an entry of any size, its raw bytes read from the file a
// block at a time; the stop flag is looked at before each block of them.
class StreamedEntry {
public:
    StreamedEntry(const SessionZip& zip, const ZipEntry& entry);
    // The same over raw bytes already in memory (packedBytes of them).
    StreamedEntry(const ZipEntry& entry, const std::uint8_t* packed);
    ~StreamedEntry();
    StreamedEntry(const StreamedEntry&) = delete;
    StreamedEntry& operator=(const StreamedEntry&) = delete;

    // Up to `size` further bytes; 0 at the entry's end, once its size and checksum have been
    // checked. Throws EntryDamage.
    std::size_t read(std::uint8_t* data, std::size_t size);

private:
    std::size_t fill(std::uint8_t* to, std::size_t most);
    void account(const std::uint8_t* data, std::size_t count);
    void finish();

    const SessionZip* zip_ = nullptr;
    const ZipEntry& entry_;
    const std::uint8_t* memory_ = nullptr;
    std::vector<std::uint8_t> packed_;
    std::unique_ptr<z_stream_s> stream_;
    std::uint64_t packedRead_ = 0;
    std::uint64_t produced_ = 0;
    unsigned long crc_ = 0;
    bool ended_ = false;
};

}  // namespace capture
