// SPDX-License-Identifier: MIT
// A file put in place whole or not at all.
#include "capture/atomic_file.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace capture {

namespace {

constexpr int kNameAttempts = 16;

std::filesystem::path freeTemporaryName(const std::filesystem::path& target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += "." + std::to_string(random() % 1'000'000'000U) + ".part";
        std::error_code error;
        if (!std::filesystem::exists(candidate, error) && !error) {
            return candidate;
        }
    }
    throw std::runtime_error(target.string() + ": no free temporary name beside it");
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target)
    : target_(target), temporary_(freeTemporaryName(target_)) {}

AtomicFile::~AtomicFile() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void AtomicFile::commit() {
    syncToDisk(temporary_);
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        throw std::runtime_error(target_.string() + ": cannot be replaced: " + error.message());
    }
    committed_ = true;
}

AtomicTextFile::AtomicTextFile(const std::string& target) : file_(target) {
    stream_.open(file_.temporaryPath(), std::ios::binary | std::ios::trunc);
    if (!stream_) {
        throw std::runtime_error(file_.temporaryPath().string() + ": cannot be created");
    }
}

void AtomicTextFile::commit() {
    stream_.close();
    if (!stream_) {
        throw std::runtime_error(file_.temporaryPath().string() + ": cannot be written");
    }
    file_.commit();
}

}  // namespace capture
