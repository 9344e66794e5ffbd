// SPDX-License-Identifier: MIT
// Files put in place whole or not at all on Windows: the target looked at through its
// attributes and a handle, the temporary file made with CREATE_NEW, FlushFileBuffers, then
// ReplaceFileW over an existing file (which keeps its attributes and security) or
// MoveFileExW with MOVEFILE_WRITE_THROUGH.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <random>
#include <string>
#include <string_view>

#include "saving/safe_file.h"

namespace saving {

namespace {

constexpr int kNameAttempts = 16;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kLargestWrite = DWORD{1} << 30;
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10'000'000;  // FILETIME counts 100 ns

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// The system's words for an error, without the full stop and line end it ends with.
std::string reason(DWORD error) {
    std::array<wchar_t, 512> text{};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::wstring words(text.data(), length);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                              words.back() == L'.' || words.back() == L' ')) {
        words.pop_back();
    }
    return words.empty() ? "error " + std::to_string(error) : utf8(words);
}

// The names that stand for devices in every folder: CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// whatever follows them after a dot.
bool deviceName(const std::filesystem::path& file) {
    std::wstring stem = file.filename().native();
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back();
    }
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    static constexpr std::array<std::wstring_view, 24> kDevices = {
        L"CON",  L"PRN",  L"AUX",  L"NUL",  L"CONIN$", L"CONOUT$", L"COM1", L"COM2",
        L"COM3", L"COM4", L"COM5", L"COM6", L"COM7",   L"COM8",    L"COM9", L"LPT1",
        L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6",   L"LPT7",    L"LPT8", L"LPT9"};
    return std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
}

std::uint64_t randomNumber() {
    std::random_device device;  // rand_s, the system's random numbers
    return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(L".") : folder;
}

}  // namespace

struct SafeFile::Native {
    Native() = default;
    ~Native() {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    HANDLE file = INVALID_HANDLE_VALUE;
    std::filesystem::path folder;
    bool temporaryExists = false;
    bool replaces = false;  // the destination exists
};

SafeFile::SafeFile(const std::filesystem::path& target)
    : target_(textOf(target)), native_(std::make_unique<Native>()) {
    std::filesystem::path current(target);
    const std::wstring& text = current.native();
    if (text.starts_with(L"\\\\.\\") || deviceName(current)) {
        throw WriteError(target_ + ": is a device, not a file: it is not written over");
    }
    std::string via;  // "links to PATH, which " once a link was followed
    DWORD attributes = GetFileAttributesW(current.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw WriteError(target_ + ": cannot be looked at (" + reason(error) + ")");
        }
    } else {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A symbolic link: the file it leads to is written.
            HANDLE link = CreateFileW(current.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (link == INVALID_HANDLE_VALUE) {
                throw WriteError(target_ + ": is a symbolic link to no file that can be opened (" +
                                 reason(GetLastError()) + "): it is not followed");
            }
            std::array<wchar_t, 32'768> final{};
            const DWORD length = GetFinalPathNameByHandleW(
                link, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
            CloseHandle(link);
            if (length == 0 || length >= final.size()) {
                throw WriteError(target_ + ": is a symbolic link whose file cannot be named");
            }
            current = std::wstring(final.data(), length);
            via = "links to " + utf8(current.native()) + ", which ";
            attributes = GetFileAttributesW(current.c_str());
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw WriteError(target_ + ": " + via +
                             "is a folder, not a file: it is not written over");
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            throw WriteError(target_ + ": " + via + "is read-only: it is not written over");
        }
        HANDLE existing = CreateFileW(current.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing == INVALID_HANDLE_VALUE) {
            throw WriteError(target_ + ": " + via + "cannot be looked at (" +
                             reason(GetLastError()) + ")");
        }
        BY_HANDLE_FILE_INFORMATION information{};
        const DWORD type = GetFileType(existing);
        const BOOL known = GetFileInformationByHandle(existing, &information);
        CloseHandle(existing);
        if (type != FILE_TYPE_DISK) {
            throw WriteError(target_ + ": " + via +
                             "is a device, not a file: it is not written over");
        }
        if (known && information.nNumberOfLinks > 1) {
            throw WriteError(target_ + ": " + via + "has " +
                             std::to_string(information.nNumberOfLinks) +
                             " names (hard links): a new file would part them, so it is not "
                             "written over; save it under another name");
        }
        native_->replaces = true;
    }
    destination_ = current;
    if (current.filename().empty()) {
        throw WriteError(target_ + ": " + via + "names a folder, not a file");
    }
    native_->folder = folderOf(current);
    removeStaleTemporaries();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path candidate =
            native_->folder / std::filesystem::path(temporaryName(randomNumber()));
        native_->file = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (native_->file != INVALID_HANDLE_VALUE) {
            temporary_ = candidate;
            native_->temporaryExists = true;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            throw WriteError(target_ + ": cannot be created in its folder (" + reason(error) + ")");
        }
    }
    throw WriteError(target_ + ": cannot be created in its folder (no free temporary name)");
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::removeStaleTemporaries() {
    WIN32_FIND_DATAW found{};
    const std::filesystem::path pattern = native_->folder / L".tarvik-*.part";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const auto units = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    };
    const std::uint64_t staleBefore =
        units(nowTime) -
        static_cast<std::uint64_t>(kStaleTemporarySeconds) * kFileTimeUnitsPerSecond;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            isTemporaryName(utf8(name)) && units(found.ftLastWriteTime) < staleBefore) {
            DeleteFileW((native_->folder / name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void SafeFile::putBytes(const char* data, std::size_t size, std::uint64_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(native_->file, position, nullptr, FILE_BEGIN)) {
        fail("the write failed (" + reason(GetLastError()) + ")");
    }
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, kLargestWrite));
        DWORD written = 0;
        if (!WriteFile(native_->file, data, chunk, &written, nullptr)) {
            fail("the write failed (" + reason(GetLastError()) + ")");
        }
        if (written == 0) {
            fail("the write failed (" + reason(ERROR_DISK_FULL) + ")");
        }
        data += written;
        size -= written;
    }
}

void SafeFile::finish() {
    Native& native = *native_;
    if (!FlushFileBuffers(native.file)) {
        fail("cannot be flushed to the disk (" + reason(GetLastError()) + ")");
    }
    const BOOL closed = CloseHandle(native.file);
    native.file = INVALID_HANDLE_VALUE;
    if (!closed) {
        fail("the write failed (" + reason(GetLastError()) + ")");
    }
    bool placed = false;
    if (native.replaces) {
        // The replaced file's attributes on the new one first: ReplaceFileW keeps them on
        // Windows, but not every implementation of it does.
        const DWORD old = GetFileAttributesW(destination_.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes) != 0) {
            SetFileAttributesW(temporary_.c_str(), old & kKeptAttributes);
        }
        // Keeps the replaced file's attributes, security and creation time.
        placed = ReplaceFileW(destination_.c_str(), temporary_.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    }
    if (!placed && !MoveFileExW(temporary_.c_str(), destination_.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("cannot be put in place (" + reason(GetLastError()) + ")");
    }
    native.temporaryExists = false;
}

void SafeFile::discard() noexcept {
    if (!native_) {
        return;
    }
    Native& native = *native_;
    if (native.file != INVALID_HANDLE_VALUE) {
        CloseHandle(native.file);
        native.file = INVALID_HANDLE_VALUE;
    }
    if (native.temporaryExists) {
        DeleteFileW(temporary_.c_str());
        native.temporaryExists = false;
    }
}

}  // namespace saving
