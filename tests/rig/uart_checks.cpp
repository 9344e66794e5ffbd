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
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "check/percentile.h"
#include "ending/stop_signals.h"
#include "ending/stopping_port.h"
#include "judge.h"
#include "player.h"
#include "portlines/forwarding_port.h"
#include "portlines/levels.h"
#include "portlines/lines.h"
#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "portlines/sim_port.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "portlines/timeline.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "support/clock.h"
#include "tarvik/version.h"
#include "trace/recorder.h"
#include "trace/trace_text.h"

namespace {

using namespace rig;  // the rig's player, its UART and its judge

constexpr int kPortNumber = 2;
const std::string kModeText = portlines::windowPortText(kPortNumber);

// The pass rules, which must hold on a busy machine as well.
constexpr int kFramesToJudge = 20;  // frames the player sent on time
constexpr int kFramesRightNeeded = 19;
constexpr int kMostFrameAttempts = 2000;
constexpr double kMostDecodingSeconds = 90.0;  // of frames played, at the most
// A frame counts only when its timing was fair: when the decoder, run again on the levels
// the player really sent (its own record of each edge, in the middle of its write) with
// every port call at the moment the real decoder made it, reads the frame right. A player
// that sent an edge late, or a stall of the emulated PC that made a sample late or a timer
// reading too long, no program in the guest can prevent; such a frame is played again.
// A traced frame counts when no level the player sent in it was shorter than this (a late
// edge followed by one on time):
constexpr double kShortestSentUs = 200.0;
constexpr double kMostWriteUs = 30.0;  // an edge whose write took longer: its time not known
// A trace's duration is judged only when the poller saw both of its edges in time: the DCD
// calls around each edge no further apart than this.
constexpr double kMostEdgeGapUs = 100.0;
// Each trace plays four frames (two presses, each a frame and its repeat), judged one by one.
constexpr int kTraceFramesToJudge = 10;
constexpr int kMostTraceAttempts = 12;
constexpr int kTraceFramesInOrderNeeded = 9;  // every level present and in order
using rig::kTraceBoundUs;
using rig::kWithinBoundNeeded;

constexpr double kNsPerUs = 1'000.0;
constexpr double kLeadUs = 3'000.0;  // idle line from the poller's first DCD to the first edge

int passed = 0;
int failed = 0;
// Notes wait until the next check or figure: writing to the console while frames are played
// keeps the emulated PC busy with its first UART.
std::vector<std::string> pendingNotes;

void printNotes() {
    for (const std::string& text : pendingNotes) {
        std::printf("  %s\n", text.c_str());
    }
    pendingNotes.clear();
}

void check(bool ok, const std::string& name, const std::string& detail = {}) {
    printNotes();
    (ok ? passed : failed) += 1;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
}

void note(const std::string& text) {
    pendingNotes.push_back(text);
}

void figure(const std::string& name, const std::string& value) {
    printNotes();
    std::printf("FIGURE %s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

double secondsSince(std::int64_t startNs) {
    return static_cast<double>(tarvik_test::monotonicNs() - startNs) / 1e9;
}

// By the one percentile rule of every published figure.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return check::nearestRank(values, q);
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

// The decoder's DCD readings and delays with the time each began (and a reading ended), for
// judging how late its samples came, and for showing what went on in a frame read wrong.
class TimedCalls final : public portlines::ForwardingPort {
public:
    struct Call {
        bool isDelay;
        std::int32_t value;    // the delay asked for, or the level read
        std::int32_t timerUs;  // the microsecond timer's last reading before the call
        std::int64_t startNs;
        std::int64_t endNs;
        std::int64_t resetNs;      // the microsecond timer's last reset
        std::int64_t timerReadNs;  // its last reading
    };

    explicit TimedCalls(portlines::Port& inner) : ForwardingPort(inner) {
        calls_.reserve(1 << 20);
        moments_.reserve(1 << 21);
    }
    void clear() {
        calls_.clear();
        moments_.clear();
        timerUs_ = 0;
    }
    // When each call of the decoder took effect, in order.
    const std::vector<rig::Moment>& moments() const { return moments_; }

    std::int16_t DCD() override {
        const std::int64_t startNs = tarvik_test::monotonicNs();
        const std::int16_t level = inner().DCD();
        const std::int64_t endNs = tarvik_test::monotonicNs();
        keepMoment(startNs + (endNs - startNs) / 2);
        keep({false, level, timerUs_, startNs, endNs, resetNs_, timerReadNs_});
        return level;
    }
    void DELAYUS(std::int32_t us) override {
        const std::int64_t startNs = tarvik_test::monotonicNs();
        keepMoment(startNs, true);
        inner().DELAYUS(us);
        keep({true, us, timerUs_, startNs, tarvik_test::monotonicNs(), resetNs_, timerReadNs_});
    }
    std::int32_t TIMEREADUS() override {
        timerUs_ = inner().TIMEREADUS();
        timerReadNs_ = tarvik_test::monotonicNs();
        keepMoment(timerReadNs_);
        return timerUs_;
    }
    void TIMEINITUS() override {
        inner().TIMEINITUS();
        resetNs_ = tarvik_test::monotonicNs();
        keepMoment(resetNs_);
        timerUs_ = 0;
    }
    void TIMEINIT() override {
        inner().TIMEINIT();
        keepMoment(tarvik_test::monotonicNs());
    }
    std::int32_t TIMEREAD() override {
        const std::int32_t units = inner().TIMEREAD();
        keepMoment(tarvik_test::monotonicNs());
        return units;
    }
    void REALTIME(std::int16_t on) override {
        inner().REALTIME(on);
        keepMoment(tarvik_test::monotonicNs());
    }

    // How late the latest sample came, in microseconds: a sample is the first DCD after a
    // delay, due at the change its chain of delays was timed from (the last change before
    // the reading that ended a wait, at each quarter-bit delay) plus the delays since. The
    // changes are the player's record: when each write was half done. Unknown (infinite)
    // when no recorded change lies before a wait's end.
    double latestSampleUs() const {
        double latestUs = 0.0;
        for (const double us : sampleLatenessesUs()) {
            latestUs = std::max(latestUs, us);
        }
        return latestUs;
    }

    // Each sample's lateness in microseconds, in order.
    std::vector<double> sampleLatenessesUs() const {
        const auto edges = static_cast<std::size_t>(shared->edgeCount);
        std::vector<double> latenesses;
        std::int64_t anchorNs = -1;
        std::int64_t delaysNs = 0;
        const Call* lastReading = nullptr;
        bool afterDelay = false;
        for (const Call& call : calls_) {
            if (!call.isDelay) {
                if (afterDelay) {
                    latenesses.push_back(
                        anchorNs < 0
                            ? std::numeric_limits<double>::infinity()
                            : static_cast<double>(call.startNs - anchorNs - delaysNs) / kNsPerUs);
                }
                afterDelay = false;
                lastReading = &call;
                continue;
            }
            if (call.value == rc5::kQuarterBitUs && lastReading != nullptr) {
                // A wait ended with lastReading: the chain starts afresh at the change it saw.
                anchorNs = -1;
                for (std::size_t k = 0; k < edges; ++k) {
                    const std::int64_t writeStartNs = shared->edgeNs[k] - shared->writeNs[k];
                    if (writeStartNs > lastReading->endNs) {
                        break;
                    }
                    anchorNs = shared->edgeNs[k] - shared->writeNs[k] / 2;
                }
                delaysNs = 0;
            }
            delaysNs += static_cast<std::int64_t>(call.value) * 1'000;
            afterDelay = true;
        }
        return latenesses;
    }

    // What a frame read wrong shows: each sample's lateness in µs with the level read, the
    // waits for a mid-bit change that the timer saw end past the limit, and the readings
    // that differ from what the player had sent at their time (further than a write from
    // any edge), as "time µs: level read".
    std::string story(const portlines::Timeline& sent, std::int64_t originNs) const {
        std::string samples;
        std::string timeouts;
        std::string wrong;
        const std::vector<double> latenesses = sampleLatenessesUs();
        std::size_t sample = 0;
        bool afterDelay = false;
        for (const Call& call : calls_) {
            if (call.isDelay) {
                if (call.value == rc5::kQuarterBitUs && call.timerUs > kBitTimeoutUs - 1) {
                    // The timer's reading, when it was taken and when the change came, each
                    // from the timer's reset, in µs.
                    std::int64_t changeNs = 0;
                    for (std::size_t k = 0; k < static_cast<std::size_t>(shared->edgeCount); ++k) {
                        if (shared->edgeNs[k] - shared->writeNs[k] <= call.timerReadNs) {
                            changeNs = shared->edgeNs[k] - shared->writeNs[k] / 2;
                        }
                    }
                    timeouts +=
                        " " + std::to_string(call.timerUs) + " (read at " +
                        fixed(static_cast<double>(call.timerReadNs - call.resetNs) / kNsPerUs) +
                        ", change at " +
                        fixed(static_cast<double>(changeNs - call.resetNs) / kNsPerUs) + ")";
                }
                afterDelay = true;
                continue;
            }
            if (afterDelay && sample < latenesses.size()) {
                samples += " " + fixed(latenesses[sample++], 0) + ":" + std::to_string(call.value);
            }
            afterDelay = false;
            const std::int64_t atNs = call.startNs - originNs;
            const std::int64_t endNs = call.endNs - originNs;
            if (sent.levelAt(atNs - kEdgeMarginNs) == sent.levelAt(endNs + kEdgeMarginNs) &&
                sent.levelAt(atNs) != call.value) {
                wrong += " " + fixed(static_cast<double>(atNs) / kNsPerUs) + ":" +
                         std::to_string(call.value);
            }
        }
        return "samples (µs late:level)" + samples + "; waits past the limit (µs)" +
               (timeouts.empty() ? " none" : timeouts) + "; readings unlike what was sent" +
               (wrong.empty() ? " none" : wrong);
    }

private:
    static constexpr std::int64_t kEdgeMarginNs = 30'000;
    static constexpr std::int32_t kBitTimeoutUs = 800;

    void keep(const Call& call) {
        if (calls_.size() < calls_.capacity()) {
            calls_.push_back(call);
        }
    }
    void keepMoment(std::int64_t atNs, bool isDelay = false) {
        if (moments_.size() < moments_.capacity()) {
            moments_.push_back({isDelay, atNs});
        }
    }

    std::vector<Call> calls_;
    std::vector<rig::Moment> moments_;
    std::int32_t timerUs_ = 0;
    std::int64_t resetNs_ = 0;
    std::int64_t timerReadNs_ = 0;
};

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
        {kModeText.c_str(), B9600, CS8, 0, false},
        {"COM2,1200,N,8,1", B1200, CS8, 0, false},
        {"COM2: baud=2400 data=7 parity=O stop=2", B2400, CS7, PARENB | PARODD, true},
        {kModeText.c_str(), B9600, CS8, 0, false},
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

// An unprivileged program that holds COM2: after a hang-up it opens COM2 again when it
// chooses it again, and once it was ended by SIGTERM while polling, another unprivileged
// program opens COM2. The exclusive flag does not outlive the port's holder.
void checkUnprivilegedAfterHangUpAndStop() {
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) {
        check(false, "pipes for the unprivileged holder", std::strerror(errno));
        return;
    }
    for (const bool bySignal : {false, true}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(3);
            }
            ending::StopSignals stop;
            portlines::SerialLines lines;
            portlines::SystemPort system(lines);
            ending::StoppingPort port(system, stop);
            char go = port.OPENCOM(kModeText) != 0 ? 'o' : 'x';
            if (write(toParent[1], &go, 1) != 1) {
                _exit(4);
            }
            if (bySignal) {
                for (;;) {
                    port.DCD();  // ended by the signal at a call
                }
            }
            if (read(toChild[0], &go, 1) != 1) {
                _exit(4);
            }
            _exit(port.OPENCOM(kModeText) != 0 ? 1 : 0);
        }
        char opened = 0;
        const bool ready = read(toParent[0], &opened, 1) == 1 && opened == 'o';
        if (bySignal) {
            kill(child, SIGTERM);
        } else {
            const bool hungUp = hangUpPort();
            check(hungUp, "COM2 hung up under an unprivileged holder");
            const char go = 'g';
            check(write(toChild[1], &go, 1) == 1, "the unprivileged holder goes on");
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (bySignal) {
            const int after = openInChild(true);
            check(ready && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM && after == 1,
                  "after SIGTERM ended an unprivileged holder, an unprivileged program opens COM2",
                  std::string(ready ? "" : "the holder did not open COM2; ") + "status " +
                      std::to_string(status) + ", the next opener's OPENCOM gave " +
                      std::to_string(after));
        } else {
            check(ready && WIFEXITED(status) && WEXITSTATUS(status) == 1,
                  "as an unprivileged user, COM2 opens again when chosen again after a hang-up",
                  "status " + std::to_string(status));
        }
    }
    for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) {
        ::close(fd);
    }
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
        const std::int64_t beforeNs = tarvik_test::monotonicNs();
        port.DCD();
        costs.push_back(static_cast<double>(tarvik_test::monotonicNs() - beforeNs) / kNsPerUs);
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

// The player's record of the line it played last.
rig::PlayerRecord playerRecord() {
    const auto edges = static_cast<std::size_t>(shared->edgeCount);
    rig::PlayerRecord record;
    record.edgeNs.assign(shared->edgeNs.begin(), shared->edgeNs.begin() + static_cast<long>(edges));
    record.writeNs.assign(shared->writeNs.begin(),
                          shared->writeNs.begin() + static_cast<long>(edges));
    return record;
}

double writeUs(std::size_t edge) {
    return static_cast<double>(shared->writeNs[edge]) / kNsPerUs;
}

void checkDecoding(portlines::SystemPort& port, StartSignallingLines& lines) {
    const rc5::EncoderTiming timing = remoteTiming();
    // The first run translates the code; it is not counted.
    {
        rc5::FrameResult result;
        withPlayer(rc5::encodeFrame(frameNumber(0), timing, kLeadUs), lines,
                   [&] { rc5::RC5(port, result); });
    }
    TimedCalls timed(port);
    int judged = 0;
    int right = 0;
    int attempts = 0;
    const std::int64_t startNs = tarvik_test::monotonicNs();
    for (; attempts < kMostFrameAttempts && judged < kFramesToJudge &&
           secondsSince(startNs) < kMostDecodingSeconds;
         ++attempts) {
        const rc5::Frame frame = frameNumber(attempts);
        rc5::FrameResult result;
        const portlines::Timeline line = rc5::encodeFrame(frame, timing, kLeadUs);
        timed.clear();
        const bool played = withPlayer(line, lines, [&] { rc5::RC5(timed, result); });
        const rig::PlayerRecord record = playerRecord();
        if (!played || !rig::fairTiming(line, frame, timed.moments(), record)) {
            note("frame " + std::to_string(attempts) +
                 " not counted: its timing was not fair (the player up to " +
                 fixed(rig::playerLatenessUs(line, record)) + " µs off its plan, a sample up to " +
                 fixed(timed.latestSampleUs()) + " µs late)" +
                 (result == frame ? "" : ", decoded " + rc5::resultLine(result)));
            continue;
        }
        ++judged;
        if (result == frame) {
            ++right;
        } else {
            note("frame " + std::to_string(attempts) + " wrong: sent " + frameText(frame) +
                 ", decoded " + rc5::resultLine(result) + "; " +
                 timed.story(rig::sentLine(line, record), rig::recordOriginNs(line, record)));
        }
    }
    check(judged >= kFramesToJudge && right >= kFramesRightNeeded,
          "RC5 decodes the played frames (at least " + std::to_string(kFramesRightNeeded) + " of " +
              std::to_string(kFramesToJudge) + " with fair timing)",
          std::to_string(right) + " of " + std::to_string(judged) + " right, " +
              std::to_string(attempts - judged) +
              " not counted (timing not fair: sent late, or the emulated PC stalled)");
    figure("frames decoded right", std::to_string(right) + " of " + std::to_string(judged));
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
    lines.keepCallTimes(true);
    std::int16_t lastLevel = 0;
    withPlayer(rc5::encodeFrame(frameNumber(0), timing, kLeadUs), lines,
               [&] { trace::DetAusw(port, lastLevel); });  // translates the code; not counted

    std::vector<double> errors;
    int unknown = 0;
    int judged = 0;
    int inOrder = 0;
    int attempts = 0;
    for (; attempts < kMostTraceAttempts && judged < kTraceFramesToJudge; ++attempts) {
        const portlines::Timeline line = tracePlay(attempts, timing);
        std::string text;
        const bool played =
            withPlayer(line, lines, [&] { text = trace::DetAusw(port, lastLevel); });
        const auto edges = static_cast<std::size_t>(shared->edgeCount);
        if (!played || edges == 0) {
            note("trace " + std::to_string(attempts) + " not counted: the player failed");
            continue;
        }
        // The lines the player sent: the level that ended at each edge, and how long it was.
        std::vector<std::int16_t> sentLevel(edges);
        std::vector<double> sentUs(edges);
        for (std::size_t k = 0; k < edges; ++k) {
            sentLevel[k] = line.segments()[k].level;
            sentUs[k] =
                k == 0 ? kLeadUs
                       : static_cast<double>(shared->edgeNs[k] - shared->edgeNs[k - 1]) / kNsPerUs;
        }
        const std::vector<trace::TraceLine> traced =
            trace::readTrace(text).value_or(std::vector<trace::TraceLine>{});
        const std::vector<rig::TraceFrame> frames = rig::traceFrames(sentUs, traced);
        if (frames.empty()) {
            note("trace " + std::to_string(attempts) + ": " + std::to_string(traced.size()) +
                 " lines for " + std::to_string(edges) + " edges, not the pauses played");
            judged += 1;  // pauses of 88 ms cannot be missed: a fault, counted as one frame
            continue;
        }
        for (std::size_t j = 0; j < frames.size(); ++j) {
            const rig::TraceFrame& frame = frames[j];
            const std::string name =
                "trace " + std::to_string(attempts) + " frame " + std::to_string(j);
            const std::size_t last = frame.firstSent + frame.lines - 1;
            const double shortestUs =
                *std::min_element(sentUs.begin() + static_cast<long>(frame.firstSent),
                                  sentUs.begin() + static_cast<long>(last + 1));
            // A level the player cut short, or a stall of the poller as long as a level, may
            // lose a level through no fault of the recorder: such a frame is not counted.
            if (shortestUs < kShortestSentUs) {
                note(name + " not counted: the player sent a level of " + fixed(shortestUs) +
                     " µs");
                continue;
            }
            const double longestGapUs = rig::longestCallGapUs(
                lines.callTimesNs(), shared->edgeNs[frame.firstSent - 1], shared->edgeNs[last]);
            if (longestGapUs >= shortestUs) {
                note(name + " not counted: the poller was held up " + fixed(longestGapUs) + " µs");
                continue;
            }
            ++judged;
            if (!rig::tracedInOrder(frame, sentLevel, traced)) {
                note(name + ": " + std::to_string(frame.tracedLines) + " lines for " +
                     std::to_string(frame.lines) + " levels played, or levels out of order");
                continue;
            }
            ++inOrder;
            for (std::size_t k = 0; k < frame.lines; ++k) {
                const std::size_t edge = frame.firstSent + k;
                if (writeUs(edge) > kMostWriteUs || writeUs(edge - 1) > kMostWriteUs ||
                    rig::callGapAroundUs(lines.callTimesNs(), shared->edgeNs[edge]) >
                        kMostEdgeGapUs ||
                    rig::callGapAroundUs(lines.callTimesNs(), shared->edgeNs[edge - 1]) >
                        kMostEdgeGapUs) {
                    ++unknown;  // the player or the poller cannot say when this level began or
                                // ended
                    continue;
                }
                const trace::TraceLine& got = traced[frame.firstTraced + k];
                const double error = std::abs(static_cast<double>(got.durationUs) - sentUs[edge]);
                errors.push_back(error);
                if (error > kTraceBoundUs) {
                    note(name + " line " + std::to_string(k) + ": " + std::to_string(got.level) +
                         "=" + std::to_string(got.durationUs) + " against " + fixed(sentUs[edge]) +
                         " µs played");
                }
            }
        }
    }
    lines.keepCallTimes(false);
    const double share = rig::shareWithinBound(errors);
    check(judged >= kTraceFramesToJudge && inOrder >= kTraceFramesInOrderNeeded,
          "DetAusw records every played level in order (at least " +
              std::to_string(kTraceFramesInOrderNeeded) + " of " +
              std::to_string(kTraceFramesToJudge) + " traced frames)",
          std::to_string(inOrder) + " of " + std::to_string(judged) + " in " +
              std::to_string(attempts) + " traces");
    check(rig::durationsWithinBound(errors),
          "DetAusw's durations lie within " + fixed(kTraceBoundUs, 0) +
              " µs of the player's record (at least " + fixed(100 * kWithinBoundNeeded, 0) + " %)",
          fixed(100 * share) + " % of " + std::to_string(errors.size()));
    figure("trace durations left out (an edge's write took over " + fixed(kMostWriteUs, 0) +
               " µs, or the poller's calls around it were over " + fixed(kMostEdgeGapUs, 0) +
               " µs apart)",
           std::to_string(unknown) + " of " +
               std::to_string(static_cast<std::size_t>(unknown) + errors.size()));
    figure("trace error median", fixed(quantile(errors, 0.5)) + " µs");
    figure("trace error p99", fixed(quantile(errors, 0.99)) + " µs");
    figure("trace error max", fixed(quantile(errors, 1.0)) + " µs");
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
                const std::int64_t startNs = tarvik_test::monotonicNs();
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
                  std::to_string(
                      trace::readTrace(text).value_or(std::vector<trace::TraceLine>{}).size()) +
                  " lines");
        checkAfterHangUp(port, "during a trace");
    }

    // During a decode: the hang-up after the sixth edge, inside the frame.
    {
        rc5::FrameResult result;
        double tookS = 0;
        const bool played = withPlayer(
            rc5::encodeFrame(frameNumber(4), timing, kLeadUs), lines,
            [&] {
                const std::int64_t startNs = tarvik_test::monotonicNs();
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
    checkUnprivilegedAfterHangUpAndStop();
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
    port.REALTIME(portlines::kRealTimeOff);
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
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("uart_checks %s\n", tarvik::kVersion);
        return 0;
    }
    std::fprintf(stderr, "usage: %s --guest | --pty-floor | --version\n", argv[0]);
    return 2;
}
