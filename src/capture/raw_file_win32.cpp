// SPDX-License-Identifier: MIT
// A file read at offsets on Windows: ReadFile at the offset an OVERLAPPED names, on a handle
// opened by the wide name.
#include <windows.h>

#include <string>

#include "capture/level.h"
#include "capture/raw_file.h"

namespace capture {

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

constexpr DWORD kLongestRead = 1U << 30;

}  // namespace

RawFile::RawFile(const std::filesystem::path& path) : path_(path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw ReadError(path.string() + ": cannot be opened (error " +
                        std::to_string(GetLastError()) + ")");
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        throw ReadError(path.string() + ": not a regular file");
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

RawFile::~RawFile() {
    CloseHandle(handleOf(handle_));
}

std::size_t RawFile::readAt(std::uint64_t offset, void* data, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want =
            static_cast<DWORD>(size - done < kLongestRead ? size - done : kLongestRead);
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), static_cast<char*>(data) + done, want, &got, &where)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw ReadError(path_.string() + ": byte " + std::to_string(at) +
                            ": read error (error " + std::to_string(error) + ")");
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace capture
