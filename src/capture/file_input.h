// SPDX-License-Identifier: MIT
// A file read a buffer at a time, with the byte and line where reading stands, for the text
// readers' errors, and a stop flag looked at with every buffer.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace capture {

class FileInput {
public:
    // Throws ReadError when the file cannot be opened. With a stop flag, a read that finds it
    // raised at the next buffer (every 64 KiB, well within 10 ms of work) throws Stopped.
    explicit FileInput(const std::string& path, const std::atomic<bool>* stop = nullptr);

    // The next byte, or -1 at the end of the file. Throws ReadError on a read error.
    int get() {
        if (next_ == filled_ && !refill()) {
            return -1;
        }
        const auto byte = static_cast<unsigned char>(buffer_[next_++]);
        ++offset_;
        if (byte == '\n') {
            ++line_;
        }
        return byte;
    }

    // Reads one line without its LF and a CR before it into `line`; false at the end of the
    // file. Throws ReadError naming the line when it is longer than `longest`.
    bool getLine(std::string& line, std::size_t longest);

    const std::string& path() const { return path_; }
    std::int64_t offset() const { return offset_; }  // bytes taken so far
    std::int64_t line() const { return line_; }      // the line the next byte is on, from 1

    // "NAME: line N: what", the message of a ReadError at the present line.
    std::string atLine(std::string_view what) const;
    std::string atLine(std::int64_t lineNumber, std::string_view what) const;

private:
    bool refill();

    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;

    std::string path_;
    const std::atomic<bool>* stop_;
    std::ifstream file_;
    std::array<char, kBufferBytes> buffer_{};
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t line_ = 1;
};

}  // namespace capture
