// SPDX-License-Identifier: MIT
// Files put in place whole or not at all on POSIX systems: the target looked at with lstat,
// the temporary file made with O_EXCL through a descriptor of its folder, fsync, renameat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "saving/safe_file.h"

namespace saving {

namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMostLinks = 40;
constexpr int kNameAttempts = 16;
constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kPrivateMode = 0600;  // until the replaced file's mode is given at the end
constexpr mode_t kModeBits = 07777;

std::string reason(int error) {
    return std::strerror(error);
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO (a named pipe)";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

std::uint64_t randomNumber() {
    std::uint64_t number = 0;
    if (getrandom(&number, sizeof number, 0) == static_cast<ssize_t>(sizeof number)) {
        return number;
    }
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The kernel's protected_symlinks rule: in a sticky folder that anyone may write to, a link
// is followed only by its owner or when the folder's owner owns it too.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkStat.st_uid == geteuid() || linkStat.st_uid == folder.st_uid;
}

// Why a target is not written.
enum class Refusal {
    None,
    NotLookedAt,   // lstat or readlink failed
    TooManyLinks,  // more in a row than the kernel follows
    OthersLink,    // a link protected_symlinks would not follow
    NotAFile,      // a folder, FIFO, device or socket
    HardLinks,     // a file of several names
    NotWritable,   // a file this user may not write to
};

// Whether an existing file (no link) may be replaced; `error` the reason when not writable.
Refusal refusalOf(const std::filesystem::path& file, const struct stat& found, int& error) {
    if (!S_ISREG(found.st_mode)) {
        return Refusal::NotAFile;
    }
    if (found.st_nlink > 1) {
        return Refusal::HardLinks;
    }
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        error = errno;
        return Refusal::NotWritable;
    }
    return Refusal::None;
}

}  // namespace

struct SafeFile::Native {
    Native() = default;
    ~Native() {
        if (file >= 0) {
            ::close(file);
        }
        if (folder >= 0) {
            ::close(folder);
        }
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    int folder = -1;
    int file = -1;
    std::string name;           // of the destination in its folder
    std::string temporaryName;  // of the temporary file in the same folder
    bool temporaryExists = false;
    bool replaces = false;    // the destination exists
    struct stat replaced {};  // and was this
};

SafeFile::SafeFile(const std::filesystem::path& target)
    : target_(textOf(target)), native_(std::make_unique<Native>()) {
    // Where the bytes go: the target, or the file its links lead to.
    std::filesystem::path current(target);
    Refusal refusal = Refusal::None;
    int error = 0;
    int hop = 0;
    struct stat found {};
    for (;; ++hop) {
        if (::lstat(current.c_str(), &found) != 0) {
            error = errno;
            refusal = error == ENOENT ? Refusal::None : Refusal::NotLookedAt;
            break;  // a new file, when it is missing
        }
        if (!S_ISLNK(found.st_mode)) {
            native_->replaces = true;
            native_->replaced = found;
            refusal = refusalOf(current, found, error);
            break;
        }
        if (hop == kMostLinks || !mayFollow(current, found)) {
            refusal = hop == kMostLinks ? Refusal::TooManyLinks : Refusal::OthersLink;
            break;
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            refusal = Refusal::NotLookedAt;
            break;
        }
        const std::filesystem::path next(
            std::string(link.data(), static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : folderOf(current) / next;
    }
    const std::string via = hop > 0 ? "links to " + current.string() + ", which " : std::string();
    switch (refusal) {
        case Refusal::None:
            break;
        case Refusal::NotLookedAt:
            throw WriteError(target_ + ": " + via + "cannot be looked at (" + reason(error) + ")");
        case Refusal::TooManyLinks:
            throw WriteError(target_ + ": too many symbolic links in a row");
        case Refusal::OthersLink:
            throw WriteError(target_ + ": " + via +
                             "is a symbolic link of another user in a folder that anyone may "
                             "write to: it is not followed");
        case Refusal::NotAFile:
            throw WriteError(target_ + ": " + via + "is " + kindOf(found.st_mode) +
                             ", not a file: it is not written over");
        case Refusal::HardLinks:
            throw WriteError(target_ + ": " + via + "has " + std::to_string(found.st_nlink) +
                             " names (hard links): a new file would part them, so it is not "
                             "written over; save it under another name");
        case Refusal::NotWritable:
            throw WriteError(target_ + ": " + via + "may not be written (" + reason(error) +
                             "): it is not written over");
    }
    destination_ = current;
    native_->name = current.filename().string();
    if (native_->name.empty() || native_->name == "." || native_->name == "..") {
        throw WriteError(target_ + ": " + via + "names a folder, not a file");
    }
    const std::filesystem::path folder = folderOf(current);
    native_->folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (native_->folder < 0) {
        throw WriteError(target_ + ": cannot be created in its folder (" + reason(errno) + ")");
    }
    removeStaleTemporaries();
    const mode_t mode = native_->replaces ? kPrivateMode : kNewFileMode;
    for (int attempt = 0; attempt < kNameAttempts && native_->file < 0; ++attempt) {
        native_->temporaryName = temporaryName(randomNumber());
        native_->file = ::openat(native_->folder, native_->temporaryName.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (native_->file < 0 && errno != EEXIST) {
            throw WriteError(target_ + ": cannot be created in its folder (" + reason(errno) + ")");
        }
    }
    if (native_->file < 0) {
        throw WriteError(target_ + ": cannot be created in its folder (no free temporary name)");
    }
    native_->temporaryExists = true;
    temporary_ = folder / native_->temporaryName;
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::removeStaleTemporaries() {
    const int copy = ::fcntl(native_->folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return;
    }
    DIR* entries = ::fdopendir(copy);
    if (entries == nullptr) {
        ::close(copy);
        return;
    }
    const std::time_t staleBefore = std::time(nullptr) - kStaleTemporarySeconds;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat found {};
        if (::fstatat(native_->folder, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(found.st_mode) && found.st_uid == geteuid() && found.st_mtime < staleBefore) {
            ::unlinkat(native_->folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

void SafeFile::putBytes(const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(native_->file, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail("the write failed (" + reason(written < 0 ? errno : ENOSPC) + ")");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
}

void SafeFile::finish() {
    Native& native = *native_;
    if (native.replaces) {
        const struct stat& old = native.replaced;
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            // Kept where this user may (root, or a group of its own); the file is written
            // anyway where it may not, as an editor does.
            (void)::fchown(native.file, old.st_uid, old.st_gid);
        }
        if (::fchmod(native.file, old.st_mode & kModeBits) != 0) {
            fail("cannot be given the mode of the file it replaces (" + reason(errno) + ")");
        }
    }
    if (::fsync(native.file) != 0) {
        fail("cannot be flushed to the disk (" + reason(errno) + ")");
    }
    const int closed = ::close(native.file);
    native.file = -1;
    if (closed != 0) {
        fail("the write failed (" + reason(errno) + ")");
    }
    // Whatever took the name meanwhile: only a file is replaced.
    struct stat now {};
    if (::fstatat(native.folder, native.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(now.st_mode)) {
        fail("became " + kindOf(now.st_mode) + " while it was written: it is not written over");
    }
    if (::renameat(native.folder, native.temporaryName.c_str(), native.folder,
                   native.name.c_str()) != 0) {
        fail("cannot be put in place (" + reason(errno) + ")");
    }
    native.temporaryExists = false;
    // The new name on the disk too; a file system that cannot sync a folder has it already.
    (void)::fsync(native.folder);
    ::close(native.folder);
    native.folder = -1;
}

void SafeFile::discard() noexcept {
    if (!native_) {
        return;
    }
    Native& native = *native_;
    if (native.file >= 0) {
        ::close(native.file);
        native.file = -1;
    }
    if (native.temporaryExists) {
        ::unlinkat(native.folder, native.temporaryName.c_str(), 0);
        native.temporaryExists = false;
    }
    if (native.folder >= 0) {
        ::close(native.folder);
        native.folder = -1;
    }
}

}  // namespace saving
