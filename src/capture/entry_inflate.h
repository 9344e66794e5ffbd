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

// Room a caller leaves after an entry's raw bytes (zeros) and after its samples, so that
// libdeflate can stay in its fast loop to a stream's last byte: near the end of its input or
// its output it goes byte by byte, and a deflated run of a few thousand equal samples lies
// entirely within its last bytes of input.
constexpr std::size_t kPackedSlackBytes = 64;
constexpr std::size_t kInflatedSlackBytes = 512;

// A buffer that grows and keeps its bytes as they are: new room is not cleared (a worker's
// first write to it is its only touch), and it never shrinks.
class ByteBuffer {
public:
    void reserve(std::size_t size) {
        if (size > size_) {
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            size_ = size;
        }
    }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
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

    // The entry's raw bytes (`packed`, its packedBytes long and kPackedSlackBytes of zeros
    // after them) inflated into `out`, room for its stated size and kInflatedSlackBytes.
    // Throws EntryDamage.
    void inflate(const ZipEntry& entry, const std::uint8_t* packed, std::uint8_t* out);

private:
    static void inflateByZlib(const ZipEntry& entry, const std::uint8_t* packed, std::uint8_t* out);

    libdeflate_decompressor* decompressor_;
};

// The raw bytes of entries read from the file in the order they lie there, small ones through
// a read-ahead buffer, so that thousands of entries of a few hundred bytes cost a few reads.
class PackedReader {
public:
    explicit PackedReader(const RawFile& file);
    // Copies the entry's packedBytes raw bytes to `to`. Throws EntryDamage.
    void read(const ZipEntry& entry, std::uint8_t* to);

private:
    const RawFile& file_;
    std::vector<std::uint8_t> ahead_;
    std::uint64_t from_ = 0;
    std::size_t filled_ = 0;
};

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
