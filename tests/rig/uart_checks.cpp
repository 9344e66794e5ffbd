// SPDX-License-Identifier: MIT
// Checks of the whole serial path on a 16550A UART under Linux's own 8250 driver, run inside
// an emulated PC by tools/uart-tests.sh: COM2 is the guest's /dev/ttyS1, put into loopback so
// that its outputs feed its own inputs (OUT2 drives DCD, RTS drives CTS, DTR drives DSR).
// A second process plays RC-5 frames onto OUT2 by writing the modem control register on a
// busy-waited schedule and records when each edge really went out; the decoder and the trace
// run through SerialLines, SystemPort and the system clock and are judged against that record.
// "--pty-floor" measures one DCD on a pseudo-terminal instead, on whatever machine runs it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "portlines/levels.h"
#include "portlines/lines.h"
#include "portlines/serial_lines.h"
#include "portlines/sim_port.h"
#include "portlines/system_port.h"
#include "portlines/timeline.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "trace/recorder.h"

namespace {

constexpr const char* kDevice = "/dev/ttyS1";  // COM2
constexpr const char* kModeText = "COM2: baud=9600 data=8 parity=N stop=1";

// The second UART of a PC: its I/O ports, and the bits of its registers used here.
constexpr unsigned short kUartBase = 0x2f8;
constexpr unsigned short kLineControl = kUartBase + 3;
constexpr unsigned short kModemControl = kUartBase + 4;
constexpr unsigned char kLcrBreak = 0x40;
constexpr unsigned char kMcrOut2 = 0x08;
constexpr unsigned char kMcrLoop = 0x10;

// Modem control bits that glibc's headers lack (Linux's asm-generic/termios.h).
constexpr int kTiocmOut2 = 0x4000;
constexpr int kTiocmLoop = 0x8000;

constexpr int kPlayerCpu = 0;
constexpr int kPollerCpu = 1;
constexpr int kPlayerPriority = 2;  // above the poller's real-time mode, on its own processor

// The pass rules, which must hold on a busy machine as well.
constexpr int kFramesToJudge = 20;  // frames the player sent on time
constexpr int kFramesRightNeeded = 19;
constexpr int kMostFrameAttempts = 60;
// A frame counts when the decoder reads it right on the simulated line from the player's own
// record of what it sent (each edge in the middle of its write): one the player sent too far
// off its plan to be read is not counted. A trace counts when no level the player sent was
// shorter than this (a late edge followed by one on time):
constexpr double kShortestSentUs = 200.0;
// A frame also does not count when the emulated PC held the poller up for longer than this
// between two of the decoder's DCD calls (beyond its own delays), a stall no program in the
// guest can prevent:
constexpr double kMostHoldUpUs = 400.0;
constexpr double kMostWriteUs = 30.0;  // an edge whose write took longer: its time not known
constexpr int kTracesToJudge = 5;
constexpr int kMostTraceAttempts = 8;
constexpr int kTracesInOrderNeeded = 4;      // every level present and in order
constexpr double kTraceBoundUs = 250.0;      // well inside the decoder's 444 µs
constexpr double kWithinBoundNeeded = 0.95;  // share of the durations within the bound

constexpr double kNsPerUs = 1'000.0;
constexpr double kLeadUs = 3'000.0;  // idle line from the poller's first DCD to the first edge

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& name, const std::string& detail = {}) {
    (ok ? passed : failed) += 1;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
}

void note(const std::string& text) {
    std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
}

void figure(const std::string& name, const std::string& value) {
    std::printf("FIGURE %s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    return values[index];
}

std::string fixed(double value, int decimals = 1) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

void pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<std::size_t>(cpu), &set);
    sched_setaffinity(0, sizeof set, &set);
}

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

Shared* shared = nullptr;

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
    // The longest that the poller was held up between two DCD calls: each gap less the
    // longest of the decoder's own waits (none, a quarter bit, a half bit) that fits in it.
    double longestHoldUpUs() const {
        double longest = 0.0;
        for (std::size_t i = 1; i < callsNs_.size(); ++i) {
            const double gapUs = static_cast<double>(callsNs_[i] - callsNs_[i - 1]) / 1'000.0;
            const double waitUs = gapUs >= rc5::kHalfBitUs      ? rc5::kHalfBitUs
                                  : gapUs >= rc5::kQuarterBitUs ? rc5::kQuarterBitUs
                                                                : 0.0;
            longest = std::max(longest, gapUs - waitUs);
        }
        return longest;
    }

    bool open(const portlines::PortSettings& settings) override { return lines_.open(settings); }
    void close() override { lines_.close(); }
    void setTxd(bool on) override { lines_.setTxd(on); }
    void setRts(bool on) override { lines_.setRts(on); }
    void setDtr(bool on) override { lines_.setDtr(on); }
    std::int16_t dcd() override {
        if (keepCallTimes_ && callsNs_.size() < callsNs_.capacity()) {
            callsNs_.push_back(nowNs());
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

// The player, in its own process: waits for the poller's first DCD, then puts each level of
// the line on OUT2 at its time. hangUpAfterEdge >= 0 hangs the port up after that edge,
// hangUpAfterNs after the last edge otherwise when it is >= 0.
[[noreturn]] void play(const portlines::Timeline& line, int hangUpAfterEdge,
                       std::int64_t hangUpAfterNs) {
    placePlayer(getpid());
    if (ioperm(kUartBase, 8, 1) != 0) {  // not inherited across fork
        _exit(2);
    }
    const std::int64_t giveUpNs = nowNs() + 10'000'000'000;
    while (shared->started.load() == 0) {
        if (nowNs() > giveUpNs) {
            _exit(2);
        }
    }
    const std::int64_t startNs = nowNs();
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
        while (nowNs() < dueNs) {
        }
        const std::int64_t beforeNs = nowNs();
        outb(next != 0 ? static_cast<unsigned char>(others | kMcrOut2) : others, kModemControl);
        const std::int64_t afterNs = nowNs();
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
        const std::int64_t dueNs = nowNs() + hangUpAfterNs;
        while (nowNs() < dueNs) {
        }
        hangUpPort();
    }
    _exit(0);
}

// Runs body on the poller's side while a player plays line; false if the player failed.
bool withPlayer(const portlines::Timeline& line, StartSignallingLines& lines,
                const std::function<void()>& body, int hangUpAfterEdge = -1,
                std::int64_t hangUpAfterNs = -1) {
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

// Loopback on, OUT2 (DCD) at the idle level, output lines as the driver left them.
bool setLoopback(const Observer& observer) {
    observer.setModemLine(kTiocmLoop, true);
    observer.setModemLine(kTiocmOut2, true);
    return (inb(kModemControl) & kMcrLoop) != 0 && (observer.modemLines() & TIOCM_CAR) != 0;
}

// The frames played: every address and command bit at both values among them.
rc5::Frame frameNumber(int i) {
    return rc5::Frame{static_cast<std::int16_t>((i + 1) % 2),
                      static_cast<std::int16_t>((7 * i + 5) % 32),
                      static_cast<std::int16_t>((13 * i + 12) % 64)};
}

std::string frameText(const rc5::Frame& f) {
    return "Ctr " + std::to_string(f.Ctr) + " Adr " + std::to_string(f.Adr) + " Dat " +
           std::to_string(f.Dat);
}

// A remote's timing as a real one shows it: half-bit 2 % long, bursts 40 µs wider.
rc5::EncoderTiming remoteTiming() {
    rc5::EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * 1.02;
    timing.burstWideningUs = 40.0;
    return timing;
}

// Settings as the driver reports them for each port text.
void checkOpening(portlines::SystemPort& port) {
    struct Case {
        const char* text;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity;  // PARENB and PARODD
        bool twoStopBits;
    };
    const Case cases[] = {
        {kModeText, B9600, CS8, 0, false},
        {"COM2,1200,N,8,1", B1200, CS8, 0, false},
        {"COM2: baud=2400 data=7 parity=O stop=2", B2400, CS7, PARENB | PARODD, true},
        {kModeText, B9600, CS8, 0, false},
    };
    for (const Case& c : cases) {
        const std::int16_t opened = port.OPENCOM(c.text);
        const Observer observer;
        termios mode{};
        const bool read = observer.settings(mode);
        std::ostringstream seen;
        seen << "OPENCOM gave " << opened << ", speed " << cfgetospeed(&mode) << ", size "
             << (mode.c_cflag & CSIZE) << ", parity " << (mode.c_cflag & (PARENB | PARODD))
             << ", cstopb " << ((mode.c_cflag & CSTOPB) != 0) << ", clocal "
             << ((mode.c_cflag & CLOCAL) != 0) << ", icanon " << ((mode.c_lflag & ICANON) != 0);
        check(opened != 0 && read && cfgetospeed(&mode) == c.speed &&
                  cfgetispeed(&mode) == c.speed && (mode.c_cflag & CSIZE) == c.size &&
                  (mode.c_cflag & (PARENB | PARODD)) == c.parity &&
                  ((mode.c_cflag & CSTOPB) != 0) == c.twoStopBits && (mode.c_cflag & CLOCAL) != 0 &&
                  (mode.c_cflag & CRTSCTS) == 0 && (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0,
              std::string("OPENCOM \"") + c.text + "\" opens with the settings read back",
              seen.str());
    }
}

// OPENCOM in a child process, as root or as an unprivileged user; what it gave.
int openInChild(bool unprivileged) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        portlines::SerialLines lines;
        portlines::SystemPort port(lines);
        _exit(port.OPENCOM(kModeText) != 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

void checkExclusive(portlines::SystemPort& port) {
    chmod(kDevice, 0666);  // so that only the exclusive flag can keep the unprivileged out
    const bool opened = port.OPENCOM(kModeText) != 0;
    const int rootWhileOpen = openInChild(false);
    const int userWhileOpen = openInChild(true);
    port.CLOSECOM();
    const int userAfterClose = openInChild(true);
    check(opened && rootWhileOpen == 0, "a second opener (root) is refused while COM2 is open",
          "child's OPENCOM gave " + std::to_string(rootWhileOpen));
    check(opened && userWhileOpen == 0,
          "a second opener without privilege is refused while COM2 is open",
          "child's OPENCOM gave " + std::to_string(userWhileOpen));
    check(userAfterClose == 1, "a second opener without privilege is accepted after CLOSECOM",
          "child's OPENCOM gave " + std::to_string(userAfterClose));
}

void checkNoUart(portlines::SystemPort& port) {
    for (const char* text : {"COM3: baud=9600 data=8 parity=N stop=1", "COM9,1200,N,8,1"}) {
        const std::string device =
            std::string(text).substr(0, 4) == "COM3" ? "/dev/ttyS2" : "/dev/ttyS8";
        const bool nodeExists = std::filesystem::exists(device);
        const std::int16_t opened = port.OPENCOM(text);
        check(opened == 0, std::string("OPENCOM \"") + text + "\" with no UART behind it gives 0",
              "gave " + std::to_string(opened) + (nodeExists ? " (" : " (no ") + device + ")");
    }
}

void checkOutputs(portlines::SystemPort& port, const Observer& observer) {
    port.OPENCOM(kModeText);
    port.TXD(0);
    const bool clearAtFirst = (inb(kLineControl) & kLcrBreak) == 0;
    port.TXD(1);
    const bool heldByTxd = (inb(kLineControl) & kLcrBreak) != 0;
    port.TXD(0);
    const bool clearedByTxd0 = (inb(kLineControl) & kLcrBreak) == 0;
    port.TXD(1);
    port.CLOSECOM();
    const bool clearedByClose = (inb(kLineControl) & kLcrBreak) == 0;
    check(clearAtFirst && heldByTxd && clearedByTxd0 && clearedByClose,
          "TXD(1) holds the break condition (LCR bit 6), TXD(0) and CLOSECOM end it",
          std::string("before ") + (clearAtFirst ? "clear" : "set") + ", TXD(1) " +
              (heldByTxd ? "set" : "clear") + ", TXD(0) " + (clearedByTxd0 ? "clear" : "set") +
              ", CLOSECOM " + (clearedByClose ? "clear" : "set"));

    port.OPENCOM(kModeText);
    setLoopback(observer);
    struct Case {
        const char* name;
        void (portlines::SystemPort::*drive)(std::int16_t);
        std::int16_t level;
        int input;
        bool expected;
    };
    const Case cases[] = {
        {"RTS(0) drops CTS", &portlines::SystemPort::RTS, 0, TIOCM_CTS, false},
        {"RTS(1) raises CTS", &portlines::SystemPort::RTS, 1, TIOCM_CTS, true},
        {"DTR(0) drops DSR", &portlines::SystemPort::DTR, 0, TIOCM_DSR, false},
        {"DTR(1) raises DSR", &portlines::SystemPort::DTR, 1, TIOCM_DSR, true},
    };
    for (const Case& c : cases) {
        (port.*c.drive)(c.level);
        const int lines = observer.modemLines();
        check(lines >= 0 && ((lines & c.input) != 0) == c.expected,
              std::string(c.name) + " in loopback", "modem lines " + std::to_string(lines));
    }
}

// DCD through the driver: OUT2 moved by the observer's descriptor, read by the port.
void checkDcdFollowsOut2(portlines::SystemPort& port, const Observer& observer,
                         const std::string& when) {
    constexpr int kToggles = 200;
    int followed = 0;
    for (int i = 0; i < kToggles; ++i) {
        const bool on = i % 2 == 0;
        observer.setModemLine(kTiocmOut2, on);
        followed += port.DCD() == (on ? 1 : 0) ? 1 : 0;
    }
    observer.setModemLine(kTiocmOut2, true);
    check(followed == kToggles, "DCD follows OUT2 " + when,
          std::to_string(followed) + " of " + std::to_string(kToggles) + " toggles");
}

// DCD as the player moves it: OUT2 written straight to the modem control register.
void checkDcdFollowsRegister(portlines::SystemPort& port) {
    constexpr int kToggles = 200;
    const unsigned char others = static_cast<unsigned char>(inb(kModemControl) & ~kMcrOut2);
    int followed = 0;
    for (int i = 0; i < kToggles; ++i) {
        const bool on = i % 2 == 0;
        outb(on ? static_cast<unsigned char>(others | kMcrOut2) : others, kModemControl);
        followed += port.DCD() == (on ? 1 : 0) ? 1 : 0;
    }
    outb(static_cast<unsigned char>(others | kMcrOut2), kModemControl);
    check(followed == kToggles, "DCD follows OUT2 written to the UART's register",
          std::to_string(followed) + " of " + std::to_string(kToggles) + " toggles, MCR " +
              std::to_string(others));
}

struct Cost {
    double medianUs;
    double p99Us;
};

Cost dcdCost(portlines::Port& port) {
    constexpr int kCalls = 20'000;
    std::vector<double> costs;
    costs.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        const std::int64_t beforeNs = nowNs();
        port.DCD();
        costs.push_back(static_cast<double>(nowNs() - beforeNs) / kNsPerUs);
    }
    return Cost{quantile(costs, 0.5), quantile(costs, 0.99)};
}

// One DCD on a pseudo-terminal reached as COM2 through a link: the floor of a failing ioctl.
Cost ptyFloor() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return Cost{-1, -1};
    }
    std::string folder = (std::filesystem::temp_directory_path() / "tarvik-rig-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        return Cost{-1, -1};
    }
    const std::string link = folder + "/ttyS1";
    Cost cost{-1, -1};
    if (symlink(ptsname(master), link.c_str()) == 0) {
        portlines::SerialLines lines(folder + "/ttyS");
        portlines::SystemPort port(lines);
        if (port.OPENCOM(kModeText) != 0) {
            cost = dcdCost(port);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::close(master);
    return cost;
}

// The planned edges of a line, in microseconds from its start.
std::vector<double> plannedEdgesUs(const portlines::Timeline& line) {
    std::vector<double> edges;
    const std::vector<portlines::Timeline::Segment>& segments = line.segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::int16_t next =
            i + 1 < segments.size() ? segments[i + 1].level : portlines::kIdleLevel;
        if (next != segments[i].level) {
            edges.push_back(static_cast<double>(segments[i].endNs) / kNsPerUs);
        }
    }
    return edges;
}

double writeUs(std::size_t edge) {
    return static_cast<double>(shared->writeNs[edge]) / kNsPerUs;
}

// The levels as the player really sent them: the line's first level up to its first planned
// edge, then the recorded durations, each edge in the middle of its write.
portlines::Timeline sentLine(const portlines::Timeline& line) {
    portlines::Timeline sent;
    const std::vector<double> planned = plannedEdgesUs(line);
    const auto edges = static_cast<std::size_t>(shared->edgeCount);
    if (planned.empty() || edges != planned.size()) {
        return sent;
    }
    const auto middleUs = [](std::size_t k) {
        return static_cast<double>(shared->edgeNs[k] - shared->writeNs[k] / 2) / kNsPerUs;
    };
    std::int16_t level = line.segments().front().level;
    sent.add(level, planned.front());
    for (std::size_t k = 1; k < edges; ++k) {
        level = level == portlines::kIdleLevel ? portlines::kBurstLevel : portlines::kIdleLevel;
        sent.add(level, middleUs(k) - middleUs(k - 1));
    }
    return sent;
}

// Whether the decoder reads the frame right from what the player really sent.
bool sentReadable(const portlines::Timeline& line, const rc5::Frame& frame) {
    portlines::SimPort sim(sentLine(line));
    sim.setLogging(false);
    rc5::FrameResult result;
    rc5::RC5(sim, result);
    return result == frame;
}

// The shortest level the player sent, in microseconds.
double shortestSentUs() {
    double shortest = 1e9;
    for (std::size_t k = 1; k < static_cast<std::size_t>(shared->edgeCount); ++k) {
        shortest = std::min(
            shortest, static_cast<double>(shared->edgeNs[k] - shared->edgeNs[k - 1]) / kNsPerUs);
    }
    return shortest;
}

void checkDecoding(portlines::SystemPort& port, StartSignallingLines& lines) {
    const rc5::EncoderTiming timing = remoteTiming();
    // The first run translates the code; it is not counted.
    {
        rc5::FrameResult result;
        withPlayer(rc5::encodeFrame(frameNumber(0), timing, kLeadUs), lines,
                   [&] { rc5::RC5(port, result); });
    }
    lines.keepCallTimes(true);
    int judged = 0;
    int right = 0;
    int attempts = 0;
    for (; attempts < kMostFrameAttempts && judged < kFramesToJudge; ++attempts) {
        const rc5::Frame frame = frameNumber(attempts);
        rc5::FrameResult result;
        const portlines::Timeline line = rc5::encodeFrame(frame, timing, kLeadUs);
        const bool played = withPlayer(line, lines, [&] { rc5::RC5(port, result); });
        if (!played || !sentReadable(line, frame)) {
            note("frame " + std::to_string(attempts) +
                 " not counted: the player sent it too far off its plan to be read");
            continue;
        }
        if (lines.longestHoldUpUs() > kMostHoldUpUs) {
            note("frame " + std::to_string(attempts) + " not counted: the poller was held up " +
                 fixed(lines.longestHoldUpUs()) + " µs" +
                 (result == frame ? "" : " (decoded " + rc5::resultLine(result) + ")"));
            continue;
        }
        ++judged;
        if (result == frame) {
            ++right;
        } else {
            note("frame " + std::to_string(attempts) + " wrong: sent " + frameText(frame) +
                 ", decoded " + rc5::resultLine(result));
        }
    }
    lines.keepCallTimes(false);
    check(judged >= kFramesToJudge && right >= kFramesRightNeeded,
          "RC5 decodes the played frames (at least " + std::to_string(kFramesRightNeeded) + " of " +
              std::to_string(kFramesToJudge) + " sent on time)",
          std::to_string(right) + " of " + std::to_string(judged) + " right, " +
              std::to_string(attempts - judged) + " sent late");
    figure("frames decoded right", std::to_string(right) + " of " + std::to_string(judged));
}

struct TraceLine {
    std::int16_t level;
    double durationUs;
};

std::vector<TraceLine> parseTrace(const std::string& text) {
    std::vector<TraceLine> parsed;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        parsed.push_back(TraceLine{static_cast<std::int16_t>(std::stoi(line.substr(0, equals))),
                                   std::stod(line.substr(equals + 1))});
    }
    return parsed;
}

// A key pressed twice, each press a frame and its repeat.
portlines::Timeline tracePlay(int index, const rc5::EncoderTiming& timing) {
    constexpr double kRepeatUs = static_cast<double>(rc5::kRepeatPeriodNs) / kNsPerUs;
    portlines::Timeline line;
    line.add(portlines::kIdleLevel, kLeadUs);
    for (int press = 0; press < 2; ++press) {
        const rc5::Frame frame = frameNumber(2 * index + press);
        const double frameStartUs = static_cast<double>(line.endNs()) / kNsPerUs;
        rc5::appendFrame(line, frame, timing);
        line.add(portlines::kIdleLevel,
                 frameStartUs + kRepeatUs - static_cast<double>(line.endNs()) / kNsPerUs);
        rc5::appendFrame(line, frame, timing, 50'000.0);
    }
    return line;
}

void checkTracing(portlines::SystemPort& port, StartSignallingLines& lines) {
    const rc5::EncoderTiming timing = remoteTiming();
    std::int16_t lastLevel = 0;
    withPlayer(rc5::encodeFrame(frameNumber(0), timing, kLeadUs), lines,
               [&] { trace::DetAusw(port, lastLevel); });  // translates the code; not counted

    std::vector<double> errors;
    int unknown = 0;
    int judged = 0;
    int inOrder = 0;
    int attempts = 0;
    for (; attempts < kMostTraceAttempts && judged < kTracesToJudge; ++attempts) {
        const portlines::Timeline line = tracePlay(attempts, timing);
        std::string text;
        const bool played =
            withPlayer(line, lines, [&] { text = trace::DetAusw(port, lastLevel); });
        if (!played || shortestSentUs() < kShortestSentUs) {
            note("trace " + std::to_string(attempts) + " not counted: the player sent a level of " +
                 fixed(shortestSentUs()) + " µs");
            continue;
        }
        ++judged;
        // The first line is the idle line up to the first edge; each further line is the
        // level between two edges of the player's record.
        const std::vector<TraceLine> trace = parseTrace(text);
        const std::vector<portlines::Timeline::Segment>& sent = line.segments();
        const auto edges = static_cast<std::size_t>(shared->edgeCount);
        bool ordered = trace.size() == edges && edges + 1 == sent.size();
        for (std::size_t k = 0; ordered && k < trace.size(); ++k) {
            ordered = trace[k].level == sent[k].level;
        }
        if (!ordered) {
            note("trace " + std::to_string(attempts) + ": " + std::to_string(trace.size()) +
                 " lines for " + std::to_string(edges) + " edges, levels out of order");
            continue;
        }
        ++inOrder;
        for (std::size_t k = 1; k < trace.size(); ++k) {
            if (writeUs(k) > kMostWriteUs || writeUs(k - 1) > kMostWriteUs) {
                ++unknown;  // the player cannot say when this level began or ended
                continue;
            }
            const double playedUs =
                static_cast<double>(shared->edgeNs[k] - shared->edgeNs[k - 1]) / kNsPerUs;
            const double error = std::abs(trace[k].durationUs - playedUs);
            errors.push_back(error);
            if (error > kTraceBoundUs) {
                note("trace " + std::to_string(attempts) + " line " + std::to_string(k) + ": " +
                     std::to_string(trace[k].level) + "=" + fixed(trace[k].durationUs, 0) +
                     " against " + fixed(playedUs) + " µs played");
            }
        }
    }
    const auto within = static_cast<double>(
        std::count_if(errors.begin(), errors.end(), [](double e) { return e <= kTraceBoundUs; }));
    const double share = errors.empty() ? 0.0 : within / static_cast<double>(errors.size());
    check(judged >= kTracesToJudge && inOrder >= kTracesInOrderNeeded,
          "DetAusw records every played level in order (at least " +
              std::to_string(kTracesInOrderNeeded) + " of " + std::to_string(kTracesToJudge) +
              " traces)",
          std::to_string(inOrder) + " of " + std::to_string(judged));
    check(!errors.empty() && share >= kWithinBoundNeeded,
          "DetAusw's durations lie within " + fixed(kTraceBoundUs, 0) +
              " µs of the player's record (at least " + fixed(100 * kWithinBoundNeeded, 0) + " %)",
          fixed(100 * share) + " % of " + std::to_string(errors.size()));
    figure("trace durations left out (an edge's write took over " + fixed(kMostWriteUs, 0) + " µs)",
           std::to_string(unknown));
    figure("trace error median", fixed(quantile(errors, 0.5)) + " µs");
    figure("trace error p99", fixed(quantile(errors, 0.99)) + " µs");
    figure("trace error max", fixed(quantile(errors, 1.0)) + " µs");
}

double secondsSince(std::int64_t startNs) {
    return static_cast<double>(nowNs() - startNs) / 1e9;
}

// After a hang-up: DCD reads 1 whatever OUT2 shows; choosing COM2 again opens it afresh, and
// DCD follows OUT2 on the new descriptor.
void checkAfterHangUp(portlines::SystemPort& port, const std::string& during) {
    const unsigned char others = static_cast<unsigned char>(inb(kModemControl) & ~kMcrOut2);
    outb(static_cast<unsigned char>(others | kMcrLoop), kModemControl);  // DCD would read 0
    const std::int16_t level = port.DCD();
    check(level == 1, "DCD reads 1 after a hang-up " + during, "read " + std::to_string(level));
    const std::int16_t reopened = port.OPENCOM(kModeText);
    check(reopened != 0, "choosing COM2 again after a hang-up " + during + " opens it afresh",
          "OPENCOM gave " + std::to_string(reopened));
    const Observer observer;
    setLoopback(observer);
    checkDcdFollowsOut2(port, observer, "on the port opened afresh after a hang-up " + during);
}

void checkHangUps(portlines::SystemPort& port, StartSignallingLines& lines) {
    const rc5::EncoderTiming timing = remoteTiming();

    // During a trace: a frame, then the hang-up 100 ms after its last edge.
    {
        std::int16_t lastLevel = 0;
        std::string text;
        double tookS = 0;
        double lastEdgeS = 0;
        const bool played = withPlayer(
            rc5::encodeFrame(frameNumber(3), timing, kLeadUs), lines,
            [&] {
                const std::int64_t startNs = nowNs();
                text = trace::DetAusw(port, lastLevel);
                tookS = secondsSince(startNs);
                lastEdgeS =
                    static_cast<double>(
                        shared->edgeNs[static_cast<std::size_t>(shared->edgeCount - 1)] - startNs) /
                    1e9;
            },
            -1, 100'000'000);
        const double quietS = tookS - lastEdgeS;
        check(played && quietS >= 1.99 && quietS < 2.5,
              "a trace during a hang-up ends by its quiet limit",
              "ended " + fixed(quietS, 3) + " s after the last edge, " +
                  std::to_string(parseTrace(text).size()) + " lines");
        checkAfterHangUp(port, "during a trace");
    }

    // During a decode: the hang-up after the sixth edge, inside the frame.
    {
        rc5::FrameResult result;
        double tookS = 0;
        const bool played = withPlayer(
            rc5::encodeFrame(frameNumber(4), timing, kLeadUs), lines,
            [&] {
                const std::int64_t startNs = nowNs();
                rc5::RC5(port, result);
                tookS = secondsSince(startNs);
            },
            5);
        check(played && tookS < 5.2 && (result.Ctr < 0 || result.Adr < 0 || result.Dat < 0),
              "a decode during a hang-up ends by its limits with an error mark",
              "took " + fixed(tookS, 3) + " s, " + rc5::resultLine(result));
        checkAfterHangUp(port, "during a decode");
    }
}

int runGuestChecks() {
    signal(SIGHUP, SIG_IGN);
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED || ioperm(kUartBase, 8, 1) != 0) {
        check(false, "the UART's I/O ports can be reached", std::strerror(errno));
        return 1;
    }
    shared = new (memory) Shared{};
    pinTo(kPollerCpu);

    portlines::SerialLines serial;
    StartSignallingLines lines(serial);
    portlines::SystemPort port(lines);

    checkOpening(port);
    port.CLOSECOM();
    checkExclusive(port);
    checkNoUart(port);
    {
        const Observer observer;
        check(observer.ok(), "COM2's UART is there", kDevice);
        checkOutputs(port, observer);
        const bool loop = setLoopback(observer);
        check(loop, "the UART is in loopback with DCD at the idle level");
        checkDcdFollowsOut2(port, observer, "set through the driver");
        checkDcdFollowsRegister(port);
        const Cost uart = dcdCost(port);
        figure("DCD on the emulated UART",
               "median " + fixed(uart.medianUs, 2) + " µs, p99 " + fixed(uart.p99Us, 2) + " µs");
        const Cost pty = ptyFloor();
        figure("DCD on a pseudo-terminal in the guest",
               "median " + fixed(pty.medianUs, 2) + " µs, p99 " + fixed(pty.p99Us, 2) + " µs");
    }
    checkDecoding(port, lines);
    checkTracing(port, lines);
    checkHangUps(port, lines);
    port.REALTIME(0);
    port.CLOSECOM();
    std::printf("guest: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--pty-floor") == 0) {
        const Cost pty = ptyFloor();
        figure("DCD on a pseudo-terminal on the host",
               "median " + fixed(pty.medianUs, 2) + " µs, p99 " + fixed(pty.p99Us, 2) + " µs");
        return pty.medianUs >= 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--guest") == 0) {
        return runGuestChecks();
    }
    std::fprintf(stderr, "usage: %s --guest | --pty-floor\n", argv[0]);
    return 2;
}
