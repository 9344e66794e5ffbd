// SPDX-License-Identifier: MIT
// The zip of a sigrok session, read through minizip in one pass of its central directory:
// every sample entry found by its place, never by a search for its name, and all of them
// checked before any is inflated (known compression, whole samples, no two sharing their
// bytes, no more in all than a session may hold).
#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/files.h"
#include "capture/raw_file.h"

namespace capture {

// The samples of all entries of one session together may inflate to at most this (1 TiB):
// two hours at 16 MHz in samples of 8 bytes fit, and no small file can ask for more work.
constexpr std::uint64_t kLongestSessionBytes = std::uint64_t{1} << 40;

// One sample entry as the zip's directory states it, and where its stored or deflated bytes
// lie: 24 bytes, so that a session of millions of entries (sigrok-cli writes one per 4 KiB)
// is held in little memory. Its name comes from SessionZip::nameOf.
struct ZipEntry {
    std::uint64_t dataAt = 0;
    std::uint32_t packedBytes = 0;
    std::uint32_t bytes = 0;  // inflated
    std::uint32_t crc = 0;
    std::uint32_t number : 31 = 0;  // N of NAME-N; 0 for the one entry NAME of older sessions
    std::uint32_t deflated : 1 = 0;
};

class SessionZip {
public:
    // Opens the zip. Throws ReadError when the file is not one.
    SessionZip(const std::string& path, const OpenOptions& options);
    ~SessionZip();
    SessionZip(const SessionZip&) = delete;
    SessionZip& operator=(const SessionZip&) = delete;

    // The whole of a small entry (the version, the metadata) of at most `longest` bytes.
    std::string readSmall(const std::string& name, std::size_t longest);

    // The entries NAME-1, NAME-2, ... in order (or the one entry NAME of older sessions),
    // found in one walk of the directory and checked as a whole: throws ReadError naming the
    // entry that is missing or twice there, of an unknown compression, encrypted, not of
    // whole samples, outside the file, sharing its bytes with another, or over the size a
    // session may hold.
    std::vector<ZipEntry> sampleEntries(const std::string& name, std::size_t unitBytes);

    // "NAME-N" of an entry that sampleEntries gave.
    std::string nameOf(const ZipEntry& entry) const;

    const RawFile& file() const { return file_; }
    const std::string& path() const { return path_; }
    // "PATH: zip entry NAME: what".
    ReadError error(std::string_view entry, std::string_view what) const;
    // Throws Stopped, naming the entry, when a stop has been asked for.
    void checkStop(const ZipEntry& entry) const;

private:
    // The window of the file that minizip's reads are served from.
    class Window;

    void checkStopWalking() const;
    ZipEntry located(const std::string& name, std::uint64_t number, const unz_file_info64& info);
    void checkApart(const std::vector<ZipEntry>& entries) const;

    std::string path_;
    OpenOptions options_;
    RawFile file_;
    std::unique_ptr<Window> window_;
    // Closed however the constructor ends.
    struct Closer {
        void operator()(void* zip) const { unzClose(zip); }
    };
    std::unique_ptr<void, Closer> handle_;
    unzFile zip_ = nullptr;
    std::string sampleName_;
    ZipEntry singleEntry_;
};

}  // namespace capture
