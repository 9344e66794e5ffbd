// SPDX-License-Identifier: MIT
// A PulseAudio server of a test's own, in user mode in a folder of the build, with one pipe
// source "irpipe" of 16-bit mono samples at 48 kHz; run under `timeout` and stopped by its
// process id. And the writer that feeds the pipe at the real rate, as a sound card would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace tarvik_test {

inline constexpr int kPipeRate = 48'000;
inline constexpr std::size_t kPipeChunkFrames = 480;  // 10 ms, as a card's period

bool havePulseAudio();

class PulseServer {
public:
    // Starts the server and waits (up to 10 s) for its socket and pipe.
    explicit PulseServer(const std::filesystem::path& dir);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool ready() const;
    std::filesystem::path fifo() const { return dir_ / "ir.fifo"; }
    // The address a client names it by: "unix:DIR/native".
    std::string address() const { return "unix:" + (dir_ / "native").string(); }
    void stop();

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// Writes 16-bit samples to the pipe in 10 ms chunks, each when the last of its samples is
// due; at most `chunks` of them. `start` is set to the moment the first sample is due.
void feedPipe(const std::filesystem::path& fifo, const std::vector<std::byte>& bytes,
              std::size_t chunks, std::chrono::steady_clock::time_point& start);

}  // namespace tarvik_test
