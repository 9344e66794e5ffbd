// SPDX-License-Identifier: MIT
// Files put in place whole or not at all, for every file a program writes (captures, sound,
// pictures, remote files): the bytes go to a temporary file of a name of our own beside the
// file they replace, which takes that file's place only once every byte is on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace saving {

// A file that cannot be written, or a target that is not written over: what and why, with
// the system's own words for the cause ("No space left on device").
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file being written. What the target may be:
// - missing: a new file, with the mode the umask gives;
// - a regular file: replaced, keeping its mode (and, where permitted, its owner and group);
//   one that this user may not write to is refused, as a plain write would be;
// - a symbolic link: the file it names is written (or made), as editors do; the link stays.
//   A link in a folder that anyone may write to and that is sticky (/tmp), owned by neither
//   the folder's owner nor this user, is refused, as the kernel's protected_symlinks does.
//   On Windows a link is followed to the file it leads to, and one that leads to none is
//   refused;
// - a regular file with more than one name (hard links): refused, since a new file would
//   part the names and writing in place could leave it half written;
// - anything else (a folder, a FIFO, a device such as /dev/null, a socket; on Windows the
//   device names NUL, CON, COM1 ... and a read-only file): refused.
// The temporary file is made exclusively (O_EXCL, CREATE_NEW) under a random name
// ".tarvik-<16 hex digits>.part" in the written file's folder, and removed on every failure
// and when the object goes without commit(); such files of this user older than a day are
// removed from that folder when the next one is made there.
class SafeFile {
public:
    // Checks the target and makes the temporary file. Throws WriteError. A name as the
    // programs hold it (std::string, as std::filesystem::path takes it), or a path (a wide
    // name on Windows).
    explicit SafeFile(const std::string& target);
    explicit SafeFile(const std::filesystem::path& target);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Writes at the present position (buffered). Throws WriteError ("the write failed
    // (REASON)"); after a failure every further write and commit() throws too.
    void write(std::string_view bytes);
    void write(const void* data, std::size_t size);
    // Moves the present position (within what was written, or to its end), for writers that
    // go back to fill in a header.
    void seek(std::uint64_t offset);
    std::uint64_t position() const { return bufferStart_ + buffer_.size(); }
    // Bytes written so far (the furthest position reached).
    std::uint64_t size() const;

    // Writes out what is buffered, flushes the file to the disk (fsync, FlushFileBuffers),
    // gives it the replaced file's mode and renames it over that file. Throws WriteError;
    // the old file then stays as it was and the temporary is gone.
    void commit();

    // The target as given, and the file that commit() replaces or makes (a link's target).
    const std::string& target() const { return target_; }
    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    struct Native;  // by platform: the handles, the mode to keep

    void flush();
    void removeStaleTemporaries();  // by platform
    // By platform: the bytes at an offset of the temporary file; flushed, given its mode and
    // renamed; closed and removed.
    void putBytes(const char* data, std::size_t size, std::uint64_t offset);
    void finish();
    void discard() noexcept;
    // Removes the temporary file and throws WriteError "TARGET: what".
    [[noreturn]] void fail(const std::string& what);

    std::string target_;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::unique_ptr<Native> native_;
    std::vector<char> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t furthest_ = 0;
    bool failed_ = false;
    bool committed_ = false;
};

// Writes `bytes` as the whole file `target`, through a SafeFile.
void writeWholeFile(const std::string& target, std::string_view bytes);
void writeWholeFile(const std::filesystem::path& target, std::string_view bytes);

// A path as UTF-8 text, for messages.
std::string textOf(const std::filesystem::path& path);

// The temporary files' names: ".tarvik-", 16 lower-case hex digits, ".part".
std::string temporaryName(std::uint64_t random);
bool isTemporaryName(std::string_view name);
// How old a temporary file of ours must be before a later write removes it.
inline constexpr std::int64_t kStaleTemporarySeconds = std::int64_t{24} * 60 * 60;

}  // namespace saving
