// SPDX-License-Identifier: MIT
// A file read a buffer at a time.
#include "capture/file_input.h"

#include <filesystem>

#include "capture/files.h"

namespace capture {

FileInput::FileInput(const std::string& path, const std::atomic<bool>* stop)
    : path_(path), stop_(stop) {
    file_.open(std::filesystem::path(path), std::ios::binary);
    if (!file_) {
        throw ReadError(path + ": cannot be opened");
    }
}

bool FileInput::refill() {
    if (file_.eof()) {
        return false;
    }
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
        throw Stopped(path_ + ": byte " + std::to_string(offset_) + ": the read was stopped");
    }
    file_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    if (file_.bad()) {
        throw ReadError(path_ + ": byte " + std::to_string(offset_) + ": read error");
    }
    next_ = 0;
    filled_ = static_cast<std::size_t>(file_.gcount());
    return filled_ > 0;
}

bool FileInput::getLine(std::string& line, std::size_t longest) {
    line.clear();
    const std::int64_t lineNumber = line_;
    int byte = get();
    if (byte < 0) {
        return false;
    }
    while (byte >= 0 && byte != '\n') {
        if (line.size() > longest) {
            throw ReadError(
                atLine(lineNumber, "longer than " + std::to_string(longest) + " characters"));
        }
        line.push_back(static_cast<char>(byte));
        byte = get();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > longest) {
        throw ReadError(
            atLine(lineNumber, "longer than " + std::to_string(longest) + " characters"));
    }
    return true;
}

std::string FileInput::atLine(std::string_view what) const {
    return atLine(line_, what);
}

std::string FileInput::atLine(std::int64_t lineNumber, std::string_view what) const {
    return path_ + ": line " + std::to_string(lineNumber) + ": " + std::string(what);
}

}  // namespace capture
