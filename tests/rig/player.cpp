// SPDX-License-Identifier: MIT
// The rig's player: a process of its own that waits for the poller's first DCD, then writes
// OUT2 at each edge's time and records when the write ended and how long it took.
#include "player.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "portlines/levels.h"
#include "support/clock.h"

namespace rig {

Shared* shared = nullptr;

// Hangs the port up as a vanished device would: every descriptor of it, the port's included,
// fails from then on (TIOCVHANGUP, which needs CAP_SYS_ADMIN).
bool hangUpPort() {
    const int fd = ::open(kDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = ioctl(fd, TIOCVHANGUP) == 0;
    ::close(fd);
    return done;
}

// The player's processor and priority, set by the poller for it: a child forked by a poller
// in real-time mode would otherwise wait behind the busy poller on the poller's processor.
void placePlayer(pid_t player) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(kPlayerCpu), &set);
    sched_setaffinity(player, sizeof set, &set);
    sched_param param{};
    param.sched_priority = kPlayerPriority;
    sched_setscheduler(player, SCHED_FIFO, &param);
}

namespace {

// The player, in its own process: waits for the poller's first DCD, then puts each level of
// the line on OUT2 at its time. hangUpAfterEdge >= 0 hangs the port up after that edge,
// hangUpAfterNs after the last edge otherwise when it is >= 0.
[[noreturn]] void play(const portlines::Timeline& line, int hangUpAfterEdge,
                       std::int64_t hangUpAfterNs) {
    placePlayer(getpid());
    if (ioperm(kUartBase, 8, 1) != 0) {  // not inherited across fork
        _exit(2);
    }
    const std::int64_t giveUpNs = tarvik_test::monotonicNs() + 10'000'000'000;
    while (shared->started.load() == 0) {
        if (tarvik_test::monotonicNs() > giveUpNs) {
            _exit(2);
        }
    }
    const std::int64_t startNs = tarvik_test::monotonicNs();
    const unsigned char others = static_cast<unsigned char>(inb(kModemControl) & ~kMcrOut2);
    const std::vector<portlines::Timeline::Segment>& segments = line.segments();
    int edges = 0;
    for (std::size_t i = 0; i + 1 <= segments.size(); ++i) {
        const std::int16_t next =
            i + 1 < segments.size() ? segments[i + 1].level : portlines::kIdleLevel;
        if (next == segments[i].level) {
            continue;
        }
        if (static_cast<std::size_t>(edges) == Shared::kMaxEdges) {
            _exit(2);
        }
        const std::int64_t dueNs = startNs + segments[i].endNs;
        while (tarvik_test::monotonicNs() < dueNs) {
        }
        const std::int64_t beforeNs = tarvik_test::monotonicNs();
        outb(next != 0 ? static_cast<unsigned char>(others | kMcrOut2) : others, kModemControl);
        const std::int64_t afterNs = tarvik_test::monotonicNs();
        shared->edgeNs[static_cast<std::size_t>(edges)] = afterNs;
        shared->writeNs[static_cast<std::size_t>(edges)] = afterNs - beforeNs;
        ++edges;
        shared->edgeCount = edges;
        if (edges - 1 == hangUpAfterEdge) {
            hangUpPort();
            _exit(0);
        }
    }
    if (hangUpAfterNs >= 0) {
        const std::int64_t dueNs = tarvik_test::monotonicNs() + hangUpAfterNs;
        while (tarvik_test::monotonicNs() < dueNs) {
        }
        hangUpPort();
    }
    _exit(0);
}

}  // namespace

// Runs body on the poller's side while a player plays line; false if the player failed.
bool withPlayer(const portlines::Timeline& line, StartSignallingLines& lines,
                const std::function<void()>& body, int hangUpAfterEdge,
                std::int64_t hangUpAfterNs) {
    shared->started.store(0);
    shared->edgeCount = 0;
    std::fflush(stdout);
    const pid_t player = fork();
    if (player < 0) {
        return false;
    }
    if (player == 0) {
        play(line, hangUpAfterEdge, hangUpAfterNs);
    }
    placePlayer(player);
    lines.arm();
    body();
    int status = 0;
    waitpid(player, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rig
