// SPDX-License-Identifier: MIT
// Files put in place whole or not at all: the buffer and the temporary files' names, the
// same on every platform.
#include "saving/safe_file.h"

#include <algorithm>
#include <array>

namespace saving {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
constexpr std::string_view kTemporaryPrefix = ".tarvik-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kHexDigits = "0123456789abcdef";

}  // namespace

std::string temporaryName(std::uint64_t random) {
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kRandomDigits; ++i) {
        const auto shift = static_cast<unsigned>(4 * (kRandomDigits - 1 - i));
        name.push_back(kHexDigits[(random >> shift) & 0xFU]);
    }
    name += kTemporarySuffix;
    return name;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kRandomDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(kTemporaryPrefix.size(), kRandomDigits);
    return digits.find_first_not_of(kHexDigits) == std::string_view::npos;
}

void SafeFile::write(std::string_view bytes) {
    write(bytes.data(), bytes.size());
}

void SafeFile::write(const void* data, std::size_t size) {
    if (failed_ || committed_) {
        throw WriteError(target_ + ": the write failed (the file was given up before)");
    }
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.capacity() < kBufferBytes) {
        buffer_.reserve(kBufferBytes);
    }
    while (size > 0) {
        const std::size_t room = kBufferBytes - buffer_.size();
        const std::size_t taken = std::min(room, size);
        buffer_.insert(buffer_.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        if (buffer_.size() == kBufferBytes) {
            flush();
        }
    }
}

void SafeFile::seek(std::uint64_t offset) {
    if (failed_ || committed_) {
        throw WriteError(target_ + ": the write failed (the file was given up before)");
    }
    flush();
    if (offset > furthest_) {
        fail("the write failed (a position past the end of what was written)");
    }
    bufferStart_ = offset;
}

std::uint64_t SafeFile::size() const {
    return std::max(furthest_, position());
}

void SafeFile::flush() {
    if (buffer_.empty()) {
        return;
    }
    putBytes(buffer_.data(), buffer_.size(), bufferStart_);
    bufferStart_ += buffer_.size();
    furthest_ = std::max(furthest_, bufferStart_);
    buffer_.clear();
}

void SafeFile::commit() {
    if (failed_ || committed_) {
        throw WriteError(target_ + ": not put in place (its writing failed)");
    }
    flush();
    finish();
    committed_ = true;
}

void SafeFile::fail(const std::string& what) {
    failed_ = true;
    buffer_.clear();
    discard();
    throw WriteError(target_ + ": " + what);
}

SafeFile::SafeFile(const std::string& target) : SafeFile(std::filesystem::path(target)) {
    target_ = target;  // as given, whatever the platform's conversion made of it
}

void writeWholeFile(const std::string& target, std::string_view bytes) {
    SafeFile file(target);
    file.write(bytes);
    file.commit();
}

void writeWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    SafeFile file(target);
    file.write(bytes);
    file.commit();
}

std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace saving
