// SPDX-License-Identifier: MIT
// Inflating a zip entry: libdeflate for whole entries, zlib's stream for any size. Both give
// the same messages for the same faults, so that either may read any entry.
#include "capture/entry_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace capture {

namespace {

constexpr std::size_t kPackedBlockBytes = std::size_t{64} * 1024;  // raw bytes fed at a time
constexpr std::size_t kReadAheadBytes = std::size_t{1024} * 1024;
constexpr int kRawDeflateWindowBits = -15;  // a zip entry's deflate stream has no header

[[noreturn]] void damaged() {
    throw EntryDamage("the compressed data is damaged");
}

[[noreturn]] void longerThanStated(const ZipEntry& entry) {
    throw EntryDamage("inflates to more than the " + std::to_string(entry.bytes) +
                      " bytes its directory entry states");
}

void checkSize(const ZipEntry& entry, std::uint64_t produced) {
    if (produced != entry.bytes) {
        throw EntryDamage("inflates to " + std::to_string(produced) + " bytes, not the " +
                          std::to_string(entry.bytes) + " its directory entry states");
    }
}

void checkCrc(const ZipEntry& entry, std::uint32_t crc) {
    if (crc != entry.crc) {
        throw EntryDamage("its checksum does not match its data");
    }
}

}  // namespace

PackedReader::PackedReader(const RawFile& file) : file_(file), ahead_(kReadAheadBytes) {}

void PackedReader::read(const ZipEntry& entry, std::uint8_t* to) {
    const auto size = static_cast<std::size_t>(entry.packedBytes);
    if (size == 0) {
        return;
    }
    if (size > ahead_.size() / 4) {
        if (file_.readAt(entry.dataAt, to, size) != size) {
            throw EntryDamage("its data runs past the end of the file");
        }
        return;
    }
    if (entry.dataAt < from_ || entry.dataAt + size > from_ + filled_) {
        from_ = entry.dataAt;
        filled_ = file_.readAt(from_, ahead_.data(), ahead_.size());
        if (filled_ < size) {
            throw EntryDamage("its data runs past the end of the file");
        }
    }
    std::memcpy(to, ahead_.data() + (entry.dataAt - from_), size);
}

WholeInflater::WholeInflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) {
        throw std::bad_alloc();
    }
}

WholeInflater::~WholeInflater() {
    libdeflate_free_decompressor(decompressor_);
}

void WholeInflater::inflate(const ZipEntry& entry, const std::uint8_t* packed, std::uint8_t* out) {
    const auto size = static_cast<std::size_t>(entry.bytes);
    if (size == 0 && entry.deflated) {
        inflateByZlib(entry, packed, out);  // an empty stream still has to end soundly
        return;
    }
    if (size == 0) {
        checkCrc(entry, 0);
        return;
    }
    if (!entry.deflated) {
        std::memcpy(out, packed, size);
    } else {
        std::size_t used = 0;
        std::size_t produced = 0;
        const auto packedBytes = static_cast<std::size_t>(entry.packedBytes);
        const libdeflate_result result =
            libdeflate_deflate_decompress_ex(decompressor_, packed, packedBytes + kPackedSlackBytes,
                                             out, size + kInflatedSlackBytes, &used, &produced);
        if (result != LIBDEFLATE_SUCCESS || produced != size || used > packedBytes) {
            // Damaged, or said to be of another size: the two libraries may tell a fault by
            // another of its signs (a match too long for the room, or too far back).
            inflateByZlib(entry, packed, out);
            return;
        }
    }
    checkCrc(entry, libdeflate_crc32(0, out, size));
}

void WholeInflater::inflateByZlib(const ZipEntry& entry, const std::uint8_t* packed,
                                  std::uint8_t* out) {
    StreamedEntry streamed(entry, packed);
    const auto size = static_cast<std::size_t>(entry.bytes);
    std::size_t filled = 0;
    for (std::size_t got = 1; got > 0; filled += got) {
        got = streamed.read(out + filled, size - filled);
    }
}

StreamedEntry::StreamedEntry(const SessionZip& zip, const ZipEntry& entry)
    : StreamedEntry(entry, nullptr) {
    zip_ = &zip;
}

StreamedEntry::StreamedEntry(const ZipEntry& entry, const std::uint8_t* packed)
    : entry_(entry), memory_(packed), packed_(kPackedBlockBytes), crc_(crc32(0, nullptr, 0)) {
    if (entry.deflated) {
        stream_ = std::make_unique<z_stream>();
        if (inflateInit2(stream_.get(), kRawDeflateWindowBits) != Z_OK) {
            stream_.reset();
            throw std::bad_alloc();
        }
    }
}

StreamedEntry::~StreamedEntry() {
    if (stream_) {
        inflateEnd(stream_.get());
    }
}

// Further raw bytes into packed_; how many (0 once all have been read).
std::size_t StreamedEntry::fill(std::uint8_t* to, std::size_t most) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(most, entry_.packedBytes - packedRead_));
    if (memory_ != nullptr) {
        std::copy(memory_ + packedRead_, memory_ + packedRead_ + count, to);
    } else {
        zip_->checkStop(entry_);
        if (count > 0 && zip_->file().readAt(entry_.dataAt + packedRead_, to, count) != count) {
            throw EntryDamage("its data runs past the end of the file");
        }
    }
    packedRead_ += count;
    return count;
}

void StreamedEntry::account(const std::uint8_t* data, std::size_t count) {
    crc_ = crc32(crc_, data, static_cast<uInt>(count));
    produced_ += count;
}

void StreamedEntry::finish() {
    ended_ = true;
    checkSize(entry_, produced_);
    checkCrc(entry_, static_cast<std::uint32_t>(crc_));
}

std::size_t StreamedEntry::read(std::uint8_t* data, std::size_t size) {
    if (ended_) {
        return 0;
    }
    // Each block stays far below zlib's 32-bit counts.
    size = std::min<std::size_t>(size, std::numeric_limits<uInt>::max() / 2);
    const std::uint64_t room = entry_.bytes - produced_;
    if (!stream_) {
        const std::size_t got =
            fill(data, static_cast<std::size_t>(std::min<std::uint64_t>(size, room)));
        if (got == 0) {
            finish();
            return 0;
        }
        account(data, got);
        return got;
    }
    // Once the stated bytes are out, only the stream's end may follow: one spare byte tells.
    std::uint8_t spare = 0;
    const bool atStatedEnd = room == 0;
    stream_->next_out = atStatedEnd ? &spare : data;
    stream_->avail_out = atStatedEnd ? 1U : static_cast<uInt>(std::min<std::uint64_t>(size, room));
    const uInt wanted = stream_->avail_out;
    for (;;) {
        if (stream_->avail_in == 0) {
            stream_->avail_in = static_cast<uInt>(fill(packed_.data(), packed_.size()));
            stream_->next_in = packed_.data();
        }
        const int status = inflate(stream_.get(), Z_NO_FLUSH);
        const std::size_t got = wanted - stream_->avail_out;
        if (got > 0 && atStatedEnd) {
            longerThanStated(entry_);
        }
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
            status == Z_STREAM_ERROR) {
            damaged();
        }
        if (got > 0) {
            account(data, got);
        }
        if (status == Z_STREAM_END) {
            if (got == 0) {
                finish();
            }
            return got;  // the size and checksum are checked at the next call
        }
        if (got > 0) {
            return got;
        }
        if (stream_->avail_in == 0 && packedRead_ == entry_.packedBytes) {
            damaged();  // the raw bytes end inside the stream
        }
    }
}

}  // namespace capture
