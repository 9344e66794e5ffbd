// SPDX-License-Identifier: MIT
// A PulseAudio server of a test's own, and the writer that feeds its pipe source.
#include "support/pulse_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace tarvik_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr std::size_t kBytesPerFrame = 2;
constexpr std::int64_t kChunkUs = 10'000;

bool havePulseAudio() {
    return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

PulseServer::PulseServer(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    const char* path = std::getenv("PATH");
    std::vector<std::string> env{"HOME=" + dir_.string(), "XDG_RUNTIME_DIR=" + dir_.string(),
                                 "PULSE_RUNTIME_PATH=" + dir_.string(),
                                 std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    const std::string native =
        "module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string();
    const std::string pipe = "module-pipe-source source_name=irpipe file=" + fifo().string() +
                             " format=s16le rate=" + std::to_string(kPipeRate) + " channels=1";
    // A sink that plays into nothing, before the pipe whose arrival ready() waits for.
    const std::string sink =
        "module-null-sink sink_name=irout sink_properties=device.description=IR-output";
    // The server lives a minute at most, whatever becomes of the test.
    std::vector<std::string> args{"timeout",
                                  "60",
                                  "pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "-L",
                                  native,
                                  "-L",
                                  sink,
                                  "-L",
                                  pipe};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "pulseaudio.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "timeout", &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto until = Clock::now() + kStartWait;
    while (pid_ > 0 && Clock::now() < until &&
           !(fs::exists(dir_ / "native") && fs::exists(fifo()))) {
        std::this_thread::sleep_for(kPoll);
    }
}

PulseServer::~PulseServer() {
    stop();
}

bool PulseServer::ready() const {
    return pid_ > 0 && fs::exists(dir_ / "native");
}

void PulseServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void feedPipe(const fs::path& fifo, const std::vector<std::byte>& bytes, std::size_t chunks,
              Clock::time_point& start) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) {
        return;
    }
    const std::size_t chunkBytes = kPipeChunkFrames * kBytesPerFrame;
    start = Clock::now();
    for (std::size_t k = 0; k < chunks && k * chunkBytes < bytes.size(); ++k) {
        // Chunk k holds the samples of [k, k + 1) periods: it is due at the end of them.
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(kChunkUs * static_cast<std::int64_t>(k + 1)));
        const std::size_t size = std::min(chunkBytes, bytes.size() - k * chunkBytes);
        if (::write(fd, bytes.data() + k * chunkBytes, size) < 0) {
            break;
        }
    }
    ::close(fd);
}

}  // namespace tarvik_test
