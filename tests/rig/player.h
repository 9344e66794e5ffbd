// SPDX-License-Identifier: MIT
// The rig's player and the UART it plays on: COM2's 16550A in the emulated PC, a descriptor
// for looking at it beside the port's own, the memory that the player and the poller share
// across their fork, and the player itself, which puts a line's levels on OUT2 on a
// busy-waited schedule and records when each edge really went out.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "portlines/lines.h"
#include "portlines/timeline.h"
#include "support/clock.h"

namespace rig {

inline constexpr const char* kDevice = "/dev/ttyS1";  // COM2
// The second UART of a PC: its I/O ports, and the bits of its registers used here.
inline constexpr unsigned short kUartBase = 0x2f8;
inline constexpr unsigned short kLineControl = kUartBase + 3;
inline constexpr unsigned short kModemControl = kUartBase + 4;
inline constexpr unsigned char kLcrBreak = 0x40;
inline constexpr unsigned char kMcrOut2 = 0x08;
inline constexpr unsigned char kMcrLoop = 0x10;

// Modem control bits that glibc's headers lack (Linux's asm-generic/termios.h).
inline constexpr int kTiocmOut2 = 0x4000;
inline constexpr int kTiocmLoop = 0x8000;

inline constexpr int kPlayerCpu = 0;
inline constexpr int kPollerCpu = 1;
inline constexpr int kPlayerPriority =
    2;  // above the poller's real-time mode, on its own processor

// A descriptor of the UART beside the port's own, for looking at it: root is not kept out by
// the port's exclusive flag, and this one takes no lock.
class Observer {
public:
    Observer() : fd_(::open(kDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Observer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int modemLines() const {
        int lines = 0;
        return ioctl(fd_, TIOCMGET, &lines) == 0 ? lines : -1;
    }
    void setModemLine(int line, bool on) const { ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line); }
    bool settings(termios& mode) const { return tcgetattr(fd_, &mode) == 0; }

private:
    int fd_;
};

// What the player and the poller share across their fork.
struct Shared {
    static constexpr std::size_t kMaxEdges = 512;
    std::atomic<int> started;  // the poller's first DCD call
    int edgeCount;
    std::array<std::int64_t, kMaxEdges> edgeNs;   // when each edge's write ended
    std::array<std::int64_t, kMaxEdges> writeNs;  // how long the write took
};

// Set up by the poller before the first fork.
extern Shared* shared;

// The port's lines as the decoder and the trace use them, telling the player when they first
// read DCD, so that the schedule starts while they are already polling.
class StartSignallingLines final : public portlines::Lines {
public:
    explicit StartSignallingLines(portlines::Lines& lines) : lines_(lines) {}
    void arm() {
        shared->started.store(0);
        armed_ = true;
        callsNs_.clear();
    }
    // Keep the time of every DCD call from the next arm() on (about 0.1 µs a call).
    void keepCallTimes(bool on) {
        keepCallTimes_ = on;
        callsNs_.reserve(1 << 20);
    }
    const std::vector<std::int64_t>& callTimesNs() const { return callsNs_; }
    portlines::OpenResult open(const portlines::PortSettings& settings) override {
        return lines_.open(settings);
    }
    void close() override { lines_.close(); }
    void setTxd(bool on) override { lines_.setTxd(on); }
    void setRts(bool on) override { lines_.setRts(on); }
    void setDtr(bool on) override { lines_.setDtr(on); }
    std::int16_t dcd() override {
        if (keepCallTimes_ && callsNs_.size() < callsNs_.capacity()) {
            callsNs_.push_back(tarvik_test::monotonicNs());
        }
        if (armed_) {
            armed_ = false;
            shared->started.store(1);
        }
        return lines_.dcd();
    }

private:
    portlines::Lines& lines_;
    bool armed_ = false;
    bool keepCallTimes_ = false;
    std::vector<std::int64_t> callsNs_;
};

// Hangs the port up as a vanished device would: every descriptor of it, the port's included,
// fails from then on (TIOCVHANGUP, which needs CAP_SYS_ADMIN).
bool hangUpPort();

// The player's processor and priority, set by the poller for it: a child forked by a poller
// in real-time mode would otherwise wait behind the busy poller on the poller's processor.
void placePlayer(pid_t player);

// Runs body on the poller's side while a player plays line in a process of its own; false if
// the player failed. hangUpAfterEdge >= 0 hangs the port up after that edge, hangUpAfterNs
// after the last edge otherwise when it is >= 0.
bool withPlayer(const portlines::Timeline& line, StartSignallingLines& lines,
                const std::function<void()>& body, int hangUpAfterEdge = -1,
                std::int64_t hangUpAfterNs = -1);

}  // namespace rig
